import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation
import Norvane.Desktop

// The settings popup's row about trusted phones: whether only they can
// switch the PC off. It opens the switch and the list in a dialog (the popup
// has no room left for either within the window).
T.AbstractButton {
    id: section

    // PhoneTrust, or a stand-in with the same members.
    property var trust: PhoneTrust

    implicitHeight: Math.max(36, implicitContentHeight + 8)
    hoverEnabled: true
    Component.onCompleted: if (trust) trust.reload()
    onClicked: {
        const dialog = dialogComponent.createObject(section, { trust: section.trust });
        dialog.finished.connect(() => dialog.destroy());
        dialog.open();
    }

    background: Rectangle {
        radius: 8
        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b,
                       section.down ? 0.2 : section.hovered ? 0.14 : 0.08)
    }
    contentItem: RowLayout {
        spacing: 8
        NrvIcon {
            Layout.leftMargin: 10
            path: Icons.shield
            size: 20
            color: section.trust && section.trust.onlyTrusted ? AppTheme.primary : AppTheme.colorOnSurfaceVariant
        }
        Text {
            objectName: "trustedPhonesTitle"
            Layout.fillWidth: true
            text: qsTrId("trust.title")
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppTheme.colorOnSurfaceVariant
        }
        // Whether only they can switch the PC off (the switch is in the dialog).
        Text {
            objectName: "trustedPhonesState"
            text: !section.trust ? ""
                : section.trust.listUnreadable ? qsTrId("trust.stateUnreadable")
                : section.trust.onlyTrusted ? qsTrId("trust.stateOn") : qsTrId("trust.stateOff")
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: section.trust && section.trust.listUnreadable ? AppTheme.error
                 : section.trust && section.trust.onlyTrusted ? AppTheme.primary : AppTheme.colorOnSurfaceVariant
        }
        NrvIcon {
            Layout.rightMargin: 10
            path: Icons.chevronRight
            size: 18
            color: AppTheme.colorOnSurfaceVariant
        }
    }

    Component {
        id: dialogComponent
        TrustedPhonesDialog {}
    }
}
