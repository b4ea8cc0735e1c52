import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// The server page in a window of the main window's size, with sample data.
Window {
    id: window

    property string status: "stopped"
    property string themeMode: "light"
    // Puts the focus into the port field, which opens its dropdown.
    property bool portFocused: false

    width: 935
    height: 515
    visible: true
    title: "Norvane"
    color: AppTheme.windowBackground

    Binding { target: AppTheme; property: "mode"; value: window.themeMode }

    FakeServerBloc {
        id: serverBloc
        status: window.status
        vpnInfo: ({ isConnected: true, interfaceName: "wg0", vpnType: "VPN", ipAddress: "10.8.0.2" })
        Component.onCompleted: {
            addLog("09:05:01", "🚀 Server started on port 8081");
            addLog("09:05:03", "[+] Device connected: 192.168.1.42 (app v2.2.0)");
            addLog("09:07:12", "[POWER] SUSPEND requested by 192.168.1.42");
            addLog("09:07:13", "[-] Device disconnected: 192.168.1.42 — a long line that wraps inside the panel to show how messages flow over several lines");
        }
    }
    FakeSettingsBloc { id: settingsBloc }

    ServerControlPage {
        id: page
        anchors.fill: parent
        serverBloc: serverBloc
        settingsBloc: settingsBloc
    }

    Timer {
        running: window.portFocused
        interval: 100
        onTriggered: {
            const selector = findItem(page, "portSelector");
            selector.field.forceActiveFocus();
            selector.field.text = "80";
            selector._filterPorts("80");
        }
        function findItem(item, name) {
            if (item.objectName === name) return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findItem(item.children[i], name);
                if (found) return found;
            }
            return null;
        }
    }
}
