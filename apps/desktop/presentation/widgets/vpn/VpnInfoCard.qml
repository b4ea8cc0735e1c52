import QtQuick
import Norvane.Desktop

// The VPN state: not detected, connected, or the VPN's own address.
Card {
    id: card

    // isConnected, interfaceName, vpnType, ipAddress (text or null).
    property vpnView vpnInfo

    signal noticeRequested(string text)

    implicitHeight: row.implicitHeight + 32

    function _getValue() {
        if (vpnInfo.isConnected !== true) return qsTrId("vpn.notDetected");
        if (vpnInfo.ipAddress !== null && vpnInfo.ipAddress !== undefined) return vpnInfo.ipAddress;
        return qsTrId("vpn.connected");
    }

    InfoRow {
        id: row
        objectName: "vpnRow"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        iconPath: Icons.vpnLock
        label: "VPN"
        value: card._getValue()
        // Only the VPN's own address is worth copying, not "Connected".
        copyable: card.vpnInfo.isConnected === true && card.vpnInfo.ipAddress !== null
                  && card.vpnInfo.ipAddress !== undefined
        onNoticeRequested: text => card.noticeRequested(text)
    }
}
