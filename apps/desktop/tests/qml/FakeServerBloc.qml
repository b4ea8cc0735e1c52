import QtQuick
import Norvane.Testing

// Stands in for the server bloc: the state the views read (set with show()
// and addLog()), and a journal of the events the views add (shared with
// FakeSettingsBloc to see their order).
ServerBlocStandIn {
    property var journal: []

    onEventAdded: event => journal.push(event)
}
