import QtQuick
import QtQuick.Layouts
import Norvane.Desktop

// Takes the place of a view that failed to load. It may be small and relies
// on no theme around it.
Item {
    id: screen

    // The error of the failed view.
    property string details

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 0

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 48
            implicitHeight: 44
            Canvas {
                anchors.fill: parent
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.fillStyle = "#FB8C00";
                    ctx.beginPath();
                    ctx.moveTo(24, 2);
                    ctx.lineTo(46, 42);
                    ctx.lineTo(2, 42);
                    ctx.closePath();
                    ctx.fill();
                    ctx.fillStyle = "white";
                    ctx.fillRect(22, 14, 4, 16);
                    ctx.fillRect(22, 33, 4, 4);
                }
            }
        }
        Text {
            Layout.topMargin: 12
            Layout.alignment: Qt.AlignHCenter
            text: "Something went wrong"
            font.pixelSize: 16
            font.bold: true
            font.underline: false
            color: Qt.rgba(0, 0, 0, 0.87)
        }
        TextEdit {
            objectName: "report"
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: AppErrorInfo.collectFor(screen.details, null)
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            font.pixelSize: 10
            color: Qt.rgba(0, 0, 0, 0.54)
        }
        Text {
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignHCenter
            text: "Contact the developer: " + AppServices.supportAddress
            font.pixelSize: 11
            color: "#9E9E9E"
        }
    }
}
