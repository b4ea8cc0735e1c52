import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop

// The right part of the main card: the addresses to type into the phone and
// the port selector.
Item {
    id: section

    property var ipAddress: null
    property var macAddress: null
    property int port: 8081
    property string status: "stopped"
    property var serverBloc
    property var settingsBloc

    signal noticeRequested(string text)

    implicitHeight: column.implicitHeight + 40

    function _valueOrNotAvailable(value) {
        return value === null || value === undefined ? qsTrId("info.notAvailable") : value;
    }

    ColumnLayout {
        id: column
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 10

        InfoRow {
            objectName: "ipRow"
            Layout.fillWidth: true
            iconPath: Icons.server
            label: qsTrId("info.ipAddress")
            value: section._valueOrNotAvailable(section.ipAddress)
            copyable: true
            onNoticeRequested: text => section.noticeRequested(text)
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.divider
        }
        InfoRow {
            objectName: "macRow"
            Layout.fillWidth: true
            iconPath: Icons.fingerprint
            label: qsTrId("info.macAddress")
            value: section._valueOrNotAvailable(section.macAddress)
            copyable: true
            onNoticeRequested: text => section.noticeRequested(text)
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.divider
        }
        PortSelector {
            objectName: "portSelector"
            Layout.fillWidth: true
            port: section.port
            isEnabled: section.status === "stopped" || section.status === "running"
            serverBloc: section.serverBloc
            settingsBloc: section.settingsBloc
        }
    }
}
