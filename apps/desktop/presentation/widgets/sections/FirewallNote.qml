import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation
import Norvane.Desktop

// Under the port: an active firewall may keep phones out. Offers to open the
// port, which asks for an administrator's authorisation.
ColumnLayout {
    id: note

    property firewallView firewall
    property int port: 8081

    signal allowRequested()

    visible: firewall.active !== "" && !firewall.portAllowed
    spacing: 4

    // The text over the button keeps the note low enough for the page to
    // fit the window in every language; a failure takes the text's place.
    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        NrvIcon {
            Layout.alignment: Qt.AlignTop
            path: Icons.shield
            size: 16
            color: note.firewall.allowFailed ? AppTheme.error : "#FFA726"
        }
        Text {
            objectName: "firewallText"
            Layout.fillWidth: true
            visible: !note.firewall.allowFailed
            text: qsTrId("firewall.active")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: AppTheme.bodySmall
            color: AppTheme.colorOnSurface
        }
        Text {
            objectName: "firewallFailure"
            Layout.fillWidth: true
            visible: note.firewall.allowFailed
            text: qsTrId("firewall.allowFailed")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: AppTheme.bodySmall
            color: AppTheme.error
        }
    }
    T.Button {
        id: allow
        objectName: "allowPortButton"
        Layout.leftMargin: 24
        enabled: !note.firewall.allowing
        focusPolicy: Qt.StrongFocus
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        text: qsTrId("firewall.allowPort").split("{port}").join(String(note.port))
        onClicked: note.allowRequested()

        contentItem: Item {
            implicitWidth: allowLabel.implicitWidth
            implicitHeight: allowLabel.implicitHeight
            Text {
                id: allowLabel
                anchors.centerIn: parent
                text: allow.text
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: AppTheme.primary
                opacity: note.firewall.allowing ? 0 : 1
            }
            NrvSpinner {
                objectName: "allowSpinner"
                anchors.centerIn: parent
                width: 14
                height: 14
                strokeWidth: 2
                color: AppTheme.primary
                visible: note.firewall.allowing
            }
        }
        background: Rectangle {
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: AppTheme.primary
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: AppTheme.primary
                opacity: allow.down ? 0.2 : allow.hovered ? 0.1 : 0
            }
        }
    }
}
