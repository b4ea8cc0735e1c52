import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop

// Shown over the page while a refused phone waits for the user's answer:
// trust it (its next press then works) or let it be.
Rectangle {
    id: prompt

    property var trust: PhoneTrust
    readonly property string address: trust && trust.refused.address ? trust.refused.address : ""

    objectName: "trustPrompt"
    visible: address !== ""
    width: Math.min(560, parent ? parent.width - 32 : 560)
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.primary
    z: 90

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        NrvIcon {
            path: Icons.shield
            size: 22
            color: AppTheme.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "trustPromptText"
                Layout.fillWidth: true
                text: qsTrId("trust.refusedText").split("{ip}").join(prompt.address)
                wrapMode: Text.Wrap
                font: AppTheme.bodyMedium
                color: AppTheme.colorOnSurface
            }
            // The phone could not be added: it stays offered.
            Text {
                objectName: "trustPromptError"
                Layout.fillWidth: true
                visible: prompt.trust && prompt.trust.error !== ""
                text: prompt.trust ? qsTrId("trust.saveFailed").split("{error}").join(prompt.trust.error) : ""
                wrapMode: Text.Wrap
                font: AppTheme.bodySmall
                color: AppTheme.error
            }
        }
        TrustButton {
            objectName: "trustThisPhone"
            text: qsTrId("trust.trustThisPhone")
            onClicked: prompt.trust.trustRefused()
        }
        TrustButton {
            objectName: "dismissRefusal"
            text: qsTrId("trust.dismiss")
            onClicked: prompt.trust.dismissRefused()
        }
    }
}
