import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation
import Norvane.Desktop

// The settings popup's part about trusted phones: the switch, and the list
// behind a row that opens it (the popup has no room for a list).
ColumnLayout {
    id: section

    // PhoneTrust, or a stand-in with the same members.
    property var trust: PhoneTrust

    spacing: 10

    Component.onCompleted: if (trust) trust.reload()

    RowLayout {
        spacing: 8
        NrvIcon {
            path: Icons.shield
            size: 20
            color: AppTheme.colorOnSurfaceVariant
        }
        Text {
            Layout.fillWidth: true
            text: qsTrId("trust.title")
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppTheme.colorOnSurfaceVariant
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: qsTrId("trust.onlyTrusted")
            wrapMode: Text.Wrap
            font: AppTheme.bodySmall
            color: AppTheme.colorOnSurfaceVariant
        }
        TrustSwitch {
            id: onlySwitch
            objectName: "onlyTrustedSwitch"
            checked: section.trust ? section.trust.onlyTrusted : false
            onToggled: {
                section.trust.setOnlyTrusted(checked);
                // The user's toggle replaced the binding; show what was saved.
                checked = Qt.binding(() => section.trust.onlyTrusted);
            }
        }
    }
    Text {
        objectName: "trustError"
        Layout.fillWidth: true
        visible: text !== ""
        text: !section.trust ? ""
            : section.trust.error !== "" ? qsTrId("trust.saveFailed").split("{error}").join(section.trust.error)
            : section.trust.listUnreadable ? qsTrId("trust.listUnreadable") : ""
        wrapMode: Text.Wrap
        font: AppTheme.bodySmall
        color: AppTheme.error
    }
    T.AbstractButton {
        id: listRow
        objectName: "trustedPhonesRow"
        Layout.fillWidth: true
        implicitHeight: Math.max(36, implicitContentHeight + 12)
        hoverEnabled: true
        onClicked: {
            const dialog = dialogComponent.createObject(section, { trust: section.trust });
            dialog.finished.connect(() => dialog.destroy());
            dialog.open();
        }
        background: Rectangle {
            radius: 8
            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b,
                           listRow.down ? 0.2 : listRow.hovered ? 0.14 : 0.08)
        }
        contentItem: RowLayout {
            spacing: 8
            Text {
                Layout.leftMargin: 10
                Layout.fillWidth: true
                text: qsTrId("trust.listCount").split("{count}").join(
                          section.trust ? section.trust.phones.length : 0)
                wrapMode: Text.Wrap
                font: AppTheme.bodyMedium
                color: AppTheme.colorOnSurface
            }
            NrvIcon {
                Layout.rightMargin: 10
                path: Icons.chevronRight
                size: 18
                color: AppTheme.colorOnSurfaceVariant
            }
        }
    }

    Component {
        id: dialogComponent
        TrustedPhonesDialog {}
    }
}
