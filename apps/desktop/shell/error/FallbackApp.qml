import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Desktop

// Shown instead of the application when start-up failed. It relies on
// nothing else of the application: fixed English texts, light colours.
Rectangle {
    id: fallback

    // The failure that ended start-up.
    property string error

    color: "#F6F5F3"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 560)
        spacing: 0

        NrvIconCircle {}
        Text {
            Layout.topMargin: 16
            Layout.alignment: Qt.AlignHCenter
            text: "Norvane failed to start"
            font.pixelSize: 20
            font.bold: true
            color: "#1E1E1E"
        }
        Text {
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignHCenter
            text: "An unexpected error occurred during startup."
            font.pixelSize: 14
            color: "#1E1E1E"
        }
        Rectangle {
            Layout.topMargin: 24
            Layout.fillWidth: true
            implicitHeight: report.implicitHeight + 24
            color: "#F5F5F5"
            border.color: "#E0E0E0"
            radius: 8
            TextEdit {
                id: report
                objectName: "report"
                x: 12
                y: 12
                width: parent.width - 24
                text: AppErrorInfo.collectFor(fallback.error, null)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                font.pixelSize: 11
                color: "#1E1E1E"
            }
        }
        TextEdit {
            Layout.topMargin: 16
            Layout.alignment: Qt.AlignHCenter
            text: "Contact the developer: " + AppServices.supportAddress
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.pixelSize: 12
            color: "#757575"
        }
        T.Button {
            id: quit
            objectName: "quitButton"
            Layout.topMargin: 24
            Layout.alignment: Qt.AlignHCenter
            padding: 10
            leftPadding: 24
            rightPadding: 24
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            text: "Quit"
            contentItem: Text {
                text: quit.text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "#DCA24C"
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                radius: 12
                color: quit.down ? Qt.rgba(0.86, 0.64, 0.3, 0.15) : "transparent"
                border.width: 2
                border.color: "#DCA24C"
            }
            onClicked: Qt.exit(1)
        }
    }

    component NrvIconCircle: Item {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 64
        implicitHeight: 64
        Rectangle {
            anchors.fill: parent
            radius: 32
            color: "transparent"
            border.width: 5
            border.color: "#E53935"
        }
        Rectangle {
            x: 29; y: 14; width: 6; height: 24; radius: 3
            color: "#E53935"
        }
        Rectangle {
            x: 29; y: 44; width: 6; height: 6; radius: 3
            color: "#E53935"
        }
    }
}
