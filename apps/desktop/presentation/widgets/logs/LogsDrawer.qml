import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Norvane.Foundation
import Norvane.Desktop

// The logs panel at the right of the page: the server's log, newest first,
// and a button that clears it.
Rectangle {
    id: drawer

    // Rows newest first, with the roles time and message.
    property var logs
    required property ServerBloc serverBloc

    readonly property int count: list.count

    implicitWidth: 370
    color: AppTheme.surface

    function _clearLogs() {
        serverBloc.clearLogs();
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            implicitHeight: 64
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 20
                width: parent.width - 40
                text: qsTrId("logs.title")
                elide: Text.ElideRight
                font.pixelSize: 18
                font.weight: 700
                font.letterSpacing: 1.2
                color: AppTheme.colorOnSurface
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.divider
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "emptyText"
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: list.count === 0
                text: qsTrId("logs.empty")
                font: AppTheme.bodyMedium
                color: AppTheme.colorOnSurfaceVariant
            }
            ListView {
                id: list
                objectName: "logList"
                anchors.fill: parent
                clip: true
                visible: count > 0
                model: drawer.logs
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    required property int index
                    required property string time
                    required property string message

                    width: ListView.view.width
                    height: line.height

                    // A divider between neighbours, none above the first row.
                    Rectangle {
                        visible: parent.index > 0
                        width: parent.width
                        height: 1
                        color: AppTheme.divider
                    }
                    LogEntryWidget {
                        id: line
                        width: parent.width
                        time: parent.time
                        message: parent.message
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.divider
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: clearButton.implicitHeight + 32
            NrvOutlinedButton {
                id: clearButton
                objectName: "clearButton"
                x: 16
                y: 16
                width: parent.width - 32
                text: "logs.clear"
                iconPath: Icons.deleteOutline
                iconSize: 18
                onClicked: drawer._clearLogs()
            }
        }
    }

    Rectangle {
        // The line along the panel's left edge.
        width: 1
        height: parent.height
        color: AppTheme.divider
    }
}
