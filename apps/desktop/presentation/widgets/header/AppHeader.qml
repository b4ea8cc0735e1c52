import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation
import Norvane.Desktop
import "popup_placement.js" as Placement

// The bar at the top of the page: the documentation link and the buttons of
// the mobile-app and settings popups. An open popup lies over the whole
// window with a transparent barrier: a click outside the popup only closes it.
Rectangle {
    id: header

    required property SettingsBloc settingsBloc
    // The services the popups call, and the localisation facility.
    property var services: AppServices
    property var localization: LocalizationWrapper.localization

    // The open popups' entries in the window's floating layer, or null.
    property Item settingsEntry: null
    property Item mobileAppEntry: null

    implicitHeight: 64
    color: AppTheme.surface

    Component.onDestruction: {
        _closeSettings();
        _closeMobileApp();
    }

    function _openDocs() {
        services.openDocs(header);
    }

    function _toggleSettings() {
        if (settingsEntry) _closeSettings();
        else _openSettings();
    }

    function _toggleMobileApp() {
        if (mobileAppEntry) _closeMobileApp();
        else _openMobileApp();
    }

    function _openSettings() {
        settingsEntry = _openEntry(settingsButton, settingsPopupComponent, {
            themeMode: settingsBloc.themeMode,
            services: services,
            localization: localization,
        }, _closeSettings);
    }

    function _openMobileApp() {
        mobileAppEntry = _openEntry(mobileAppButton, mobileAppPopupComponent, { services: services }, _closeMobileApp);
    }

    function _closeSettings() {
        settingsEntry = _closeEntry(settingsEntry);
    }

    function _closeMobileApp() {
        mobileAppEntry = _closeEntry(mobileAppEntry);
    }

    function _openEntry(button, popupComponent, properties, close) {
        const window = header.Window.window;
        if (!window || !button.visible) return null;
        const origin = button.mapToItem(null, 0, 0);
        const place = Placement.placePopup(Qt.rect(origin.x, origin.y, button.width, button.height), window.width);
        if (!place) return null;
        const entry = entryComponent.createObject(T.Overlay.overlay);
        entry.barrierClicked.connect(close);
        properties.x = place.x;
        properties.y = place.y;
        entry.popup = popupComponent.createObject(entry, properties);
        return entry;
    }

    function _closeEntry(entry) {
        if (entry) {
            if (entry.popup) entry.popup.isOpen = false;
            // Gone at once: destroy() only takes effect later.
            entry.visible = false;
            entry.destroy();
        }
        return null;
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 4

        NrvTextButton {
            objectName: "guidesButton"
            text: "header.guides"
            onClicked: header._openDocs()
        }
        NrvTextButton {
            id: mobileAppButton
            objectName: "mobileAppButton"
            text: "header.mobileApp"
            onClicked: header._toggleMobileApp()
        }
        NrvTextButton {
            id: settingsButton
            objectName: "settingsButton"
            text: "header.settings"
            onClicked: header._toggleSettings()
        }
        Item {
            Layout.fillWidth: true
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.divider
    }

    Component {
        id: entryComponent
        Item {
            id: entry
            property Item popup: null
            signal barrierClicked()

            anchors.fill: parent
            // The barrier: takes every click outside the popup.
            MouseArea {
                objectName: "barrier"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: mouse => mouse.accepted = true
                onClicked: entry.barrierClicked()
                onWheel: wheel => wheel.accepted = true
            }
        }
    }
    Component {
        id: settingsPopupComponent
        SettingsPopup {
            onThemeChosen: mode => header.settingsBloc.changeTheme(mode)
        }
    }
    Component {
        id: mobileAppPopupComponent
        MobileAppPopup {}
    }
}
