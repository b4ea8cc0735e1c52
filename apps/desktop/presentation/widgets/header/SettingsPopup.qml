import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation
import Norvane.Desktop

// Theme, language, start at login and the manual update check.
PopupPanel {
    id: popup

    // The theme mode when the popup opened; a new one the user picks.
    property string themeMode: "system"
    signal themeChosen(string mode)
    property var services
    property var localization
    // Cleared by the header when it closes the popup: work that finishes
    // afterwards then shows nothing.
    property bool isOpen: true

    property string _selectedThemeMode: themeMode
    property bool _guiAutoStart: services.guiAutoStartEnabled()
    // Why the last change of start at login failed, shown under the switch.
    property string _loginError: ""
    property bool checking: false
    property bool resultDialogOpen: false
    // The result dialog of the last check while it is open.
    property var resultDialog: null

    width: 280
    padding: 12

    function _selectTheme(mode) {
        _selectedThemeMode = mode;
        themeChosen(mode);
        services.setThemeMode(mode);
    }

    function _setGuiAutoStart(enabled) {
        const popupRef = popup;
        const toggle = loginSwitch;
        _loginError = "";
        services.setGuiAutoStart(enabled).then(result => {
            if (!popupRef.isOpen) return;
            popupRef._guiAutoStart = result.enabled;
            // The user's toggle replaced the binding; show the real state.
            toggle.checked = result.enabled;
            popupRef._loginError = result.error;
        });
    }

    function _checkForUpdates() {
        if (resultDialogOpen || checking) return;
        checking = true;
        const popupRef = popup;
        services.checkForUpdates().then(result => {
            if (!popupRef.isOpen) return;
            popupRef.checking = false;
            popupRef.resultDialogOpen = true;
            let dialog;
            if (result.failure)
                dialog = checkFailedDialogComponent.createObject(popupRef, {
                    failure: result.failure, statusCode: result.statusCode });
            else if (result.isNewer)
                dialog = updateDialogComponent.createObject(popupRef, {
                    currentVersion: result.currentVersion, latestVersion: result.latestVersion,
                    services: popupRef.services });
            else
                dialog = noUpdatesDialogComponent.createObject(popupRef, { version: result.currentVersion });
            popupRef.resultDialog = dialog;
            dialog.finished.connect(answer => {
                if (popupRef.isOpen) {
                    popupRef.resultDialogOpen = false;
                    popupRef.resultDialog = null;
                    if (answer === "retry") popupRef._checkForUpdates();
                }
                dialog.destroy();
            });
            dialog.open();
        });
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        // Theme.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            NrvIcon {
                path: Icons.palette
                size: 20
                color: AppTheme.colorOnSurfaceVariant
            }
            SectionTitle {
                Layout.fillWidth: true
                text: qsTrId("settings.theme")
            }
            Rectangle {
                objectName: "themeTrack"
                implicitWidth: 84
                implicitHeight: 36
                radius: 18
                color: Qt.rgba(AppTheme.colorOnSurfaceVariant.r, AppTheme.colorOnSurfaceVariant.g,
                               AppTheme.colorOnSurfaceVariant.b, 0.12)
                Row {
                    anchors.centerIn: parent
                    spacing: 2
                    ThemeSegment { mode: "light"; iconPath: Icons.sun }
                    ThemeSegment { mode: "dark"; iconPath: Icons.moon }
                }
            }
        }

        Divider {}

        // Language.
        RowLayout {
            spacing: 8
            NrvIcon {
                path: Icons.globe
                size: 20
                color: AppTheme.colorOnSurfaceVariant
            }
            SectionTitle {
                text: qsTrId("settings.language")
            }
        }
        GridLayout {
            id: languageGrid
            objectName: "languageGrid"
            readonly property real cellWidth: (popup.width - 2 * popup.padding - 2 * columnSpacing) / 3
            Layout.topMargin: 10
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 6
            rowSpacing: 6

            Repeater {
                model: popup.localization ? popup.localization.languages : []
                delegate: T.AbstractButton {
                    id: language
                    required property var modelData
                    readonly property bool current: popup.localization.currentKey === modelData.key
                    objectName: "language_" + modelData.code
                    Layout.preferredWidth: languageGrid.cellWidth
                    Layout.preferredHeight: languageGrid.cellWidth / 2.5
                    hoverEnabled: true
                    onClicked: popup.localization.selectLocale(modelData.code)

                    background: Rectangle {
                        radius: 6
                        color: language.current
                            ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                            : Qt.rgba(AppTheme.colorOnSurfaceVariant.r, AppTheme.colorOnSurfaceVariant.g,
                                      AppTheme.colorOnSurfaceVariant.b, language.hovered ? 0.12 : 0.07)
                        border.width: language.current ? 1.5 : 0
                        border.color: AppTheme.primary
                    }
                    contentItem: Text {
                        text: language.modelData.name
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        font.weight: language.current ? Font.DemiBold : Font.Normal
                        color: language.current ? AppTheme.primary : AppTheme.colorOnSurface
                    }
                }
            }
        }

        // Start at login.
        Divider {}
        ColumnLayout {
            objectName: "startupSection"
            Layout.fillWidth: true
            spacing: 10
            RowLayout {
                spacing: 8
                NrvIcon {
                    path: Icons.launch
                    size: 20
                    color: AppTheme.colorOnSurfaceVariant
                }
                SectionTitle {
                    text: qsTrId("settings.startup")
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Text {
                    Layout.fillWidth: true
                    text: qsTrId("settings.open_on_login")
                    wrapMode: Text.Wrap
                    font: AppTheme.bodySmall
                    color: AppTheme.colorOnSurfaceVariant
                }
                T.Switch {
                    id: loginSwitch
                    objectName: "loginSwitch"
                    checked: popup._guiAutoStart
                    onToggled: popup._setGuiAutoStart(checked)
                    implicitWidth: 44
                    implicitHeight: 24
                    indicator: Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: loginSwitch.checked ? AppTheme.primary : "transparent"
                        border.width: loginSwitch.checked ? 0 : 2
                        border.color: AppTheme.outline
                        Rectangle {
                            width: loginSwitch.checked ? 16 : 12
                            height: width
                            radius: width / 2
                            anchors.verticalCenter: parent.verticalCenter
                            x: loginSwitch.checked ? parent.width - width - 4 : 6
                            color: loginSwitch.checked ? AppTheme.surface : AppTheme.outline
                            Behavior on x { NumberAnimation { duration: 150 } }
                        }
                    }
                }
            }
            Text {
                objectName: "loginError"
                Layout.fillWidth: true
                visible: popup._loginError !== ""
                text: qsTrId("settings.open_on_login_failed").split("{error}").join(popup._loginError)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                // The popup must stay within the window; the log has it all.
                maximumLineCount: 3
                elide: Text.ElideRight
                font: AppTheme.bodySmall
                color: AppTheme.error
            }
        }

        Divider {}

        // Manual update check.
        T.AbstractButton {
            id: updatesRow
            objectName: "updatesRow"
            Layout.fillWidth: true
            implicitHeight: Math.max(40, implicitContentHeight + 16)
            hoverEnabled: true
            onClicked: popup._checkForUpdates()

            background: Rectangle {
                radius: 8
                color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b,
                               updatesRow.down && !popup.checking ? 0.2 : updatesRow.hovered ? 0.14 : 0.08)
            }
            contentItem: RowLayout {
                spacing: 8
                NrvIcon {
                    Layout.leftMargin: 10
                    path: Icons.update
                    size: 20
                    color: AppTheme.colorOnSurfaceVariant
                }
                SectionTitle {
                    Layout.fillWidth: true
                    text: qsTrId("header.updates")
                    // Long in some languages: wrap rather than cut.
                    elide: Text.ElideNone
                    wrapMode: Text.Wrap
                }
                Item {
                    Layout.rightMargin: 10
                    implicitWidth: 18
                    implicitHeight: 18
                    NrvIcon {
                        anchors.centerIn: parent
                        visible: !popup.checking
                        path: Icons.chevronRight
                        size: 18
                        color: AppTheme.colorOnSurfaceVariant
                    }
                    NrvSpinner {
                        objectName: "updateSpinner"
                        anchors.centerIn: parent
                        visible: popup.checking
                        width: 16
                        height: 16
                        strokeWidth: 2
                        color: AppTheme.primary
                    }
                }
            }
        }

        TrustedPhonesSection {
            objectName: "trustedPhonesSection"
            Layout.topMargin: 6
            Layout.fillWidth: true
        }
    }

    component SectionTitle: Text {
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: AppTheme.colorOnSurfaceVariant
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        implicitHeight: 1
        color: AppTheme.divider
    }

    component ThemeSegment: T.AbstractButton {
        id: segment
        property string mode
        property string iconPath
        readonly property bool raised: popup._selectedThemeMode === mode

        objectName: "theme_" + mode
        implicitWidth: 40
        implicitHeight: 32
        onClicked: popup._selectTheme(mode)

        background: Item {
            NrvShadow {
                anchors.fill: parent
                radius: 16
                elevation: 1
                opacity: segment.raised ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: AppTheme.surface
                opacity: segment.raised ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
        }
        contentItem: Item {
            NrvIcon {
                anchors.centerIn: parent
                path: segment.iconPath
                size: 18
                color: segment.raised ? AppTheme.primary : AppTheme.colorOnSurfaceVariant
                Behavior on color { ColorAnimation { duration: 200 } }
            }
        }
    }

    Component {
        id: updateDialogComponent
        UpdateDialog {}
    }
    Component {
        id: noUpdatesDialogComponent
        NoUpdatesDialog {}
    }
    Component {
        id: checkFailedDialogComponent
        UpdateCheckFailedDialog {}
    }
}
