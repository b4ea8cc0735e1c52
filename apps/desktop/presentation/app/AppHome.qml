import QtQuick
import Norvane.Desktop

// The window's content: the server page, and once after the first frame the
// translation-error, migration and update dialogs, stacked in that order.
Item {
    id: home

    required property ServerBloc serverBloc
    required property SettingsBloc settingsBloc
    property var services

    property bool _updateChecked: false
    property bool _firstFrameSeen: false
    property bool _alive: true
    readonly property var _window: Window.window

    Component.onDestruction: _alive = false

    function _afterFirstFrame() {
        _showTranslationErrorIfNeeded();
        _showMigrationPopupIfNeeded();
        _checkForUpdates();
    }

    function _open(component, properties) {
        const dialog = component.createObject(home, properties);
        dialog.finished.connect(() => dialog.destroy());
        dialog.open();
        return dialog;
    }

    function _showTranslationErrorIfNeeded() {
        const error = services.translationLoadError();
        if (error !== "") _open(translationErrorComponent, { error: error });
    }

    function _showMigrationPopupIfNeeded() {
        if (services.migrationPopupShown()) return;
        // Stored before it shows: at most once per installation.
        services.setMigrationPopupShown().then(() => {
            if (home._alive) home._open(migrationComponent, {});
        });
    }

    function _checkForUpdates() {
        if (_updateChecked) return;
        _updateChecked = true;
        services.checkForUpdates().then(result => {
            if (home._alive && result && result.isNewer)
                home._open(updateComponent, { currentVersion: result.currentVersion,
                                              latestVersion: result.latestVersion, services: home.services });
        });
    }

    Connections {
        target: home._window
        enabled: !home._firstFrameSeen
        function onFrameSwapped() {
            home._firstFrameSeen = true;
            home._afterFirstFrame();
        }
    }

    ServerControlPage {
        objectName: "serverControlPage"
        anchors.fill: parent
        serverBloc: home.serverBloc
        settingsBloc: home.settingsBloc
        services: home.services
    }

    TrustPrompt {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Above the page's buttons, which stay within reach.
        anchors.bottomMargin: 100
    }

    Component {
        id: translationErrorComponent
        TranslationErrorDialog {}
    }
    Component {
        id: migrationComponent
        MigrationDialog {}
    }
    Component {
        id: updateComponent
        UpdateDialog {}
    }
}
