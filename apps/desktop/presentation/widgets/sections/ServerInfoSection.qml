import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop
import "../server_status.js" as ServerStatus

// The right part of the main card: the addresses to type into the phone and
// the port selector.
Item {
    id: section

    property var ipAddress: null
    property var macAddress: null
    property int port: 8081
    property string status: "stopped"
    property bool retrying: false
    property var serverBloc
    property var settingsBloc

    signal noticeRequested(string text)

    implicitHeight: column.implicitHeight + 40

    function _isMissing(value) {
        return value === null || value === undefined;
    }
    function _valueOrNotAvailable(value) {
        return _isMissing(value) ? qsTrId("info.notAvailable") : value;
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
            // "Not available" is no address to type into the phone.
            copyable: !section._isMissing(section.ipAddress)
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
            copyable: !section._isMissing(section.macAddress)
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
            // Also while a failed start is retried, through its attempts:
            // another port is the way out.
            isEnabled: !ServerStatus.isBusy(section.status) || section.retrying
            serverBloc: section.serverBloc
            settingsBloc: section.settingsBloc
        }
    }
}
