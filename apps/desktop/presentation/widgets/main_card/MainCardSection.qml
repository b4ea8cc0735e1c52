import QtQuick
import QtQuick.Layouts
import Norvane.Desktop

// The card with the server's status on the left and its addresses on the right.
Card {
    id: card

    property string status: "stopped"
    property bool retrying: false
    property var ipAddress: null
    property var macAddress: null
    property int port: 8081
    required property ServerBloc serverBloc
    required property SettingsBloc settingsBloc

    signal noticeRequested(string text)

    implicitHeight: Math.max(220, info.implicitHeight)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        PowerStatusSection {
            Layout.preferredWidth: 160
            Layout.fillHeight: true
            status: card.status
            retrying: card.retrying
        }
        ServerInfoSection {
            id: info
            Layout.fillWidth: true
            Layout.fillHeight: true
            ipAddress: card.ipAddress
            macAddress: card.macAddress
            port: card.port
            status: card.status
            retrying: card.retrying
            serverBloc: card.serverBloc
            settingsBloc: card.settingsBloc
            onNoticeRequested: text => card.noticeRequested(text)
        }
    }
}
