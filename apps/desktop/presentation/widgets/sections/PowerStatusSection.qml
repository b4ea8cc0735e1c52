import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop
import "../server_status.js" as ServerStatus

// The left part of the main card: the indicator and the status text.
Item {
    id: section

    property string status: "stopped"
    property bool retrying: false

    implicitWidth: 160

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 12

        PowerStatusIndicator {
            Layout.alignment: Qt.AlignHCenter
            status: section.status
        }
        Text {
            objectName: "statusText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId(ServerStatus.getStatusText(section.status, section.retrying))
            font.pixelSize: 16
            font.weight: Font.Medium
            color: AppTheme.colorOnSurface
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppTheme.divider
    }
}
