import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// The start/stop button: the action the server bloc offers (the tray's menu
// offers the same one). A failed start that the server retries by itself can
// be given up from here, also during an attempt; a spinner shows while the
// server is on its way up or down.
NrvButton {
    id: button

    // "start", "stop", "stopRetrying", "starting" or "stopping".
    property string serverAction: "start"
    required property ServerBloc serverBloc

    readonly property bool _busy: serverAction === "starting" || serverAction === "stopping"

    text: serverAction === "stopRetrying" ? "server.stopRetrying"
        : serverAction === "stop" ? "server.stopServer"
        : serverAction === "starting" ? "server.starting"
        : serverAction === "stopping" ? "server.stopping"
        : "server.startServer"
    isEnabled: !_busy
    isLoading: _busy
    radius: 12

    onClicked: _handleServerAction()

    function _handleServerAction() {
        if (serverAction === "stop" || serverAction === "stopRetrying") serverBloc.stopServer();
        else if (serverAction === "start") serverBloc.startServer();
    }
}
