import QtQuick
import Norvane.Foundation
import Norvane.Desktop
import "../widgets/server_status.js" as ServerStatus

// The start/stop button: start while stopped or failed, stop while running,
// a spinner while the server is on its way.
NrvButton {
    id: button

    property string status: "stopped"
    property var serverBloc

    text: status === "running" ? "server.stopServer"
        : status === "starting" ? "server.starting"
        : status === "stopping" ? "server.stopping"
        : "server.startServer"
    isEnabled: !ServerStatus.isBusy(status)
    isLoading: ServerStatus.isBusy(status)
    radius: 12

    onClicked: _handleServerAction()

    function _handleServerAction() {
        if (status === "stopped" || status === "error") serverBloc.startServer();
        else if (status === "running") serverBloc.stopServer();
    }
}
