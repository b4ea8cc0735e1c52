import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop

// The main window's one page: the server's state, the addresses to type into
// the phone, the start/stop button and, on the right, the log. Everything
// shown comes from the server bloc; actions go back to the blocs as events.
Rectangle {
    id: page

    required property ServerBloc serverBloc
    required property SettingsBloc settingsBloc
    // What the header's popups call (a stand-in in tests and previews).
    property var services: AppServices

    color: AppTheme.windowBackground
    clip: true

    function showNotice(text) {
        notice.show(text);
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            AppHeader {
                objectName: "appHeader"
                Layout.fillWidth: true
                settingsBloc: page.settingsBloc
                services: page.services
            }
            Item {
                id: contentArea
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    id: content
                    anchors.centerIn: parent
                    width: Math.max(0, Math.min(500, contentArea.width - 32))
                    spacing: 0

                    MainCardSection {
                        objectName: "mainCard"
                        Layout.fillWidth: true
                        status: page.serverBloc.status
                        retrying: page.serverBloc.retrying
                        ipAddress: page.serverBloc.ipAddress
                        macAddress: page.serverBloc.macAddress
                        port: page.serverBloc.port
                        serverBloc: page.serverBloc
                        settingsBloc: page.settingsBloc
                        onNoticeRequested: text => page.showNotice(text)
                    }
                    NRVSeparator {
                        separatorHeight: 15
                    }
                    VpnInfoCard {
                        objectName: "vpnCard"
                        Layout.fillWidth: true
                        vpnInfo: page.serverBloc.vpnInfo
                        onNoticeRequested: text => page.showNotice(text)
                    }
                    NRVSeparator {
                        separatorHeight: 15
                    }
                    ServerActionButton {
                        objectName: "actionButton"
                        Layout.fillWidth: true
                        serverAction: page.serverBloc.action
                        serverBloc: page.serverBloc
                    }
                }
            }
        }
        LogsDrawer {
            objectName: "logsDrawer"
            Layout.preferredWidth: 370
            Layout.minimumWidth: 370
            Layout.maximumWidth: 370
            Layout.fillHeight: true
            logs: page.serverBloc.logs
            serverBloc: page.serverBloc
        }
    }

    Notice {
        id: notice
        objectName: "notice"
    }
}
