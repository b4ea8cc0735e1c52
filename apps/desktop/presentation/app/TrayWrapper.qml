import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// Carries out the tray menu's choices and keeps its labels in the current
// language.
Item {
    id: wrapper

    required property ServerBloc serverBloc
    required property SettingsBloc settingsBloc
    property var services

    readonly property var localization: LocalizationWrapper.localization
    readonly property string _locale: localization ? localization.locale : ""
    property string _lastLocale: "-"
    readonly property var _window: Window.window

    on_LocaleChanged: _followLocale()
    Component.onCompleted: _followLocale()

    function _followLocale() {
        if (_locale === _lastLocale) return;
        _lastLocale = _locale;
        _updateTrayLabels();
    }

    function _updateTrayLabels() {
        services.updateTrayLabels({ open: qsTrId("tray.open"), start: qsTrId("tray.start_server"),
                                    stop: qsTrId("tray.stop_server"), stopRetrying: qsTrId("server.stopRetrying"),
                                    starting: qsTrId("server.starting"), stopping: qsTrId("server.stopping"),
                                    exit: qsTrId("tray.exit") });
    }

    function _showWindow() {
        services.showWindow(_window);
    }

    function _confirmExit() {
        _showWindow();
        if (!_window) return;
        const dialog = closeDialogComponent.createObject(wrapper, {
            standalone: services.isStandalone(),
            serverRunning: Qt.binding(() => wrapper.serverBloc.status === "running"),
            // Looked at again whenever the status changes: a first start
            // installs the service.
            serviceInstalled: Qt.binding(() => wrapper.serverBloc.status !== ""
                                               && wrapper.services.serverServiceInstalled())
        });
        dialog.finished.connect(result => {
            if (result === true) wrapper.services.quitApplication();
            dialog.destroy();
        });
        dialog.open();
    }

    Connections {
        target: wrapper.services
        function onTrayAction(action) {
            if (action === "openWindow") wrapper._showWindow();
            else if (action === "startServer") wrapper.serverBloc.startServer();
            else if (action === "stopServer") wrapper.serverBloc.stopServer();
            else if (action === "exit") wrapper._confirmExit();
        }
    }

    AppHome {
        anchors.fill: parent
        serverBloc: wrapper.serverBloc
        settingsBloc: wrapper.settingsBloc
        services: wrapper.services
    }

    Component {
        id: closeDialogComponent
        CloseAppDialog {}
    }
}
