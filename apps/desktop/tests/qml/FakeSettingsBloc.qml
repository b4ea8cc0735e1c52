import QtQuick
import Norvane.Testing

// Stands in for the settings bloc: the settings the views read (set with
// show()), and a journal of the events the views add.
SettingsBlocStandIn {
    property var journal: []

    onEventAdded: event => journal.push(event)
}
