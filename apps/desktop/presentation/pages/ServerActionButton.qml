import QtQuick
import Norvane.Foundation
import Norvane.Desktop
import "../widgets/server_status.js" as ServerStatus

// The start/stop button: start while stopped or failed, stop while running,
// a spinner while the server is on its way. A failed start that the server
// retries by itself can be given up from here, also during an attempt.
NrvButton {
    id: button

    property string status: "stopped"
    property bool retrying: false
    property var serverBloc

    readonly property bool _stopsRetrying: retrying && (status === "error" || status === "starting")

    text: _stopsRetrying ? "server.stopRetrying"
        : status === "running" ? "server.stopServer"
        : status === "starting" ? "server.starting"
        : status === "stopping" ? "server.stopping"
        : "server.startServer"
    isEnabled: _stopsRetrying || !ServerStatus.isBusy(status)
    isLoading: !_stopsRetrying && ServerStatus.isBusy(status)
    radius: 12

    onClicked: _handleServerAction()

    function _handleServerAction() {
        if (status === "running" || _stopsRetrying) serverBloc.stopServer();
        else if (status === "stopped" || status === "error") serverBloc.startServer();
    }
}
