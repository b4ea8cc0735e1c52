import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Norvane.Foundation
import Norvane.Desktop

// Where to get the phone app: the two store pages.
PopupPanel {
    id: popup

    property var services
    property bool isOpen: true

    width: 300
    padding: 16

    function _openPlayStore() {
        services.openPlayStore();
    }
    function _openAppStore() {
        services.openAppStore();
    }

    ColumnLayout {
        width: parent.width
        spacing: 12

        RowLayout {
            spacing: 8
            NrvIcon {
                path: Icons.phone
                size: 20
                color: AppTheme.colorOnSurfaceVariant
            }
            Text {
                Layout.fillWidth: true
                text: qsTrId("header.downloadFrom")
                wrapMode: Text.Wrap
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppTheme.colorOnSurfaceVariant
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            StoreButton {
                objectName: "playStoreButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                logo: Icons.android
                name: "Play Store"
                hint: qsTrId("header.playStoreHint")
                onClicked: popup._openPlayStore()
            }
            StoreButton {
                objectName: "appStoreButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                logo: Icons.apple
                name: "App Store"
                hint: qsTrId("header.appStoreHint")
                onClicked: popup._openAppStore()
            }
        }
    }

    component StoreButton: AbstractButton {
        id: store
        property string logo
        property string name
        property string hint

        implicitHeight: 44
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: hint

        background: Rectangle {
            radius: 8
            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b,
                           store.down ? 0.24 : store.hovered ? 0.16 : 0.10)
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6
                NrvIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    path: store.logo
                    size: 20
                    color: AppTheme.colorOnSurface
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: store.name
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: AppTheme.colorOnSurface
                }
            }
        }
    }
}
