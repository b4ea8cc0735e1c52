import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// The main window's view: closing the window only hides it, the tray follows
// the server's running state, the theme and title follow the settings.
Item {
    id: app

    required property ServerBloc serverBloc
    required property SettingsBloc settingsBloc
    property var services: AppServices

    property string _lastAction: ""
    // Held in a property: this Qt's QML compiler crashes on writes through
    // the attached Window.window inside functions.
    readonly property var _window: Window.window

    Binding {
        target: AppTheme
        property: "mode"
        value: app.settingsBloc.themeMode
    }

    Component.onCompleted: {
        _followServerAction();
        _updateTitle();
    }

    // The tray's middle entry offers what the page's button offers.
    function _followServerAction() {
        const action = serverBloc.action;
        if (action === _lastAction) return;
        _lastAction = action;
        services.setTrayServerAction(action);
    }

    // The mode, and so the title, is decided once at start-up.
    function _updateTitle() {
        if (_window) _window.title = services.isStandalone() ? "Norvane Desktop - Standalone" : "Norvane Desktop";
    }

    Connections {
        target: app.serverBloc
        function onActionChanged() { app._followServerAction(); }
    }
    Connections {
        target: app._window
        // The window never really closes: it goes to the tray.
        function onClosing(close) {
            close.accepted = false;
            app.services.stopMonitoring();
            app._window.hide();
        }
        function onActiveChanged() {
            if (app._window.active && app._window.visible) app.services.startMonitoring();
        }
    }

    TrayWrapper {
        anchors.fill: parent
        serverBloc: app.serverBloc
        settingsBloc: app.settingsBloc
        services: app.services
    }
}
