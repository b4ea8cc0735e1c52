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
    required property ServerBloc serverBloc
    required property SettingsBloc settingsBloc

    signal noticeRequested(string text)

    // Read from the bloc here rather than passed down the card, which knows
    // nothing of them.
    readonly property wakeOnLanView wakeOnLan: serverBloc.wakeOnLan
    readonly property firewallView firewall: serverBloc.firewall
    readonly property bool firewallAllowing: firewall.allowing
    // A finished attempt that let the port through is worth a word; a
    // failure stays visible in the note itself.
    onFirewallAllowingChanged: {
        if (!firewallAllowing && firewall.portAllowed && !firewall.allowFailed)
            noticeRequested(qsTrId("firewall.portAllowed").split("{port}").join(String(port)));
    }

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
            // Only beside a MAC address (that is what the phone wakes), and
            // only when the kernel told the setting.
            accessory: section._isMissing(section.macAddress) || section.wakeOnLan.state === "" ? null : wakeOnLanBadge
            onNoticeRequested: text => section.noticeRequested(text)

            Component {
                id: wakeOnLanBadge
                WakeOnLanIndicator {
                    objectName: "wakeOnLanIndicator"
                    wakeOnLan: section.wakeOnLan
                    onNoticeRequested: text => section.noticeRequested(text)
                }
            }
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
            // another port is the way out. Not while the firewall is asked to
            // let the current port through: its answer is for that port.
            isEnabled: (!ServerStatus.isBusy(section.status) || section.retrying) && !section.firewallAllowing
            serverBloc: section.serverBloc
            settingsBloc: section.settingsBloc
        }
        FirewallNote {
            objectName: "firewallNote"
            Layout.fillWidth: true
            firewall: section.firewall
            port: section.port
            onAllowRequested: section.serverBloc.allowFirewallPort()
        }
    }
}
