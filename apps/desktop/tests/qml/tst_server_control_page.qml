import QtQuick
import QtTest
import Norvane.Foundation
import Norvane.Desktop

Item {
    id: root
    width: 935
    height: 515

    Component {
        id: pageComponent
        ServerControlPage {
            anchors.fill: parent
            serverBloc: FakeServerBloc {}
            settingsBloc: FakeSettingsBloc {}
        }
    }

    TestCase {
        name: "ServerControlPage"
        when: windowShown

        function createPage(status, retrying, action) {
            const page = createTemporaryObject(pageComponent, root);
            verify(page);
            page.serverBloc.show({ status: status, retrying: retrying === true });
            // The bloc derives what the button offers from these two.
            if (action) compare(page.serverBloc.action, action);
            return page;
        }

        function test_statusTable_data() {
            return [
                { tag: "stopped", status: "stopped", action: "start", text: "status.serverStopped", color: "#e53935",
                  pulse: false, iconOpacity: 1.0, label: "server.startServer", enabled: true, loading: false,
                  events: ["OnStartServer"], portEnabled: true },
                { tag: "starting", status: "starting", action: "starting", text: "status.starting", color: "#ffa726",
                  pulse: false, iconOpacity: 0.6, label: "server.starting", enabled: false, loading: true,
                  events: [], portEnabled: false },
                { tag: "running", status: "running", action: "stop", text: "status.serverRunning", color: "#4caf50",
                  pulse: true, iconOpacity: 1.0, label: "server.stopServer", enabled: true, loading: false,
                  events: ["OnStopServer"], portEnabled: true },
                { tag: "stopping", status: "stopping", action: "stopping", text: "status.stopping", color: "#ffa726",
                  pulse: false, iconOpacity: 0.6, label: "server.stopping", enabled: false, loading: true,
                  events: [], portEnabled: false },
                // A failed start that retries by itself can be stopped, and
                // another port picked meanwhile; the status line says so.
                { tag: "error, retrying", status: "error", retrying: true, action: "stopRetrying",
                  text: "status.retrying", color: "#e53935", pulse: false, iconOpacity: 1.0,
                  label: "server.stopRetrying", enabled: true, loading: false, events: ["OnStopServer"],
                  portEnabled: true },
                { tag: "retry attempt", status: "starting", retrying: true, action: "stopRetrying",
                  text: "status.retrying", color: "#ffa726", pulse: false, iconOpacity: 0.6,
                  label: "server.stopRetrying", enabled: true, loading: false, events: ["OnStopServer"],
                  portEnabled: true },
                // A failed start reads as one, not as a stop.
                { tag: "error, not retrying", status: "error", retrying: false, action: "start",
                  text: "status.couldNotStart", color: "#e53935", pulse: false, iconOpacity: 1.0,
                  label: "server.startServer", enabled: true, loading: false, events: ["OnStartServer"],
                  portEnabled: true },
            ];
        }
        function test_statusTable(data) {
            const page = createPage(data.status, data.retrying, data.action);
            compare(findChild(page, "statusText").text, data.text);
            const icon = findChild(page, "powerIcon");
            tryCompare(icon, "color", Qt.color(data.color));
            tryCompare(icon, "opacity", data.iconOpacity);
            compare(findChild(page, "pulseRing").visible, data.pulse);

            const button = findChild(page, "actionButton");
            compare(button.text, data.label);
            compare(button.isEnabled, data.enabled);
            compare(button.isLoading, data.loading);
            compare(findChild(button, "spinner").visible, data.loading);
            mouseClick(button);
            compare(page.serverBloc.journal, data.events);

            compare(findChild(page, "portSelector").field.enabled, data.portEnabled);
        }

        function test_leavingRunningResetsThePulse() {
            const page = createPage("running");
            const indicator = findChild(page, "pulseRing").parent;
            tryVerify(() => indicator.pulse > 0.2);
            page.serverBloc.show({ status: "stopping" });
            compare(indicator.pulse, 0);
            verify(!findChild(page, "pulseRing").visible);
            wait(100);
            compare(indicator.pulse, 0);
            page.serverBloc.show({ status: "running" });
            verify(indicator.pulse < 0.2);
        }

        function test_addressRows_data() {
            return [
                { tag: "present", ip: "192.168.1.20", shown: "192.168.1.20", copy: true },
                { tag: "missing", ip: null, shown: "info.notAvailable", copy: false },
                { tag: "empty", ip: "", shown: "-", copy: false },
            ];
        }
        function test_addressRows(data) {
            const page = createPage("stopped");
            page.serverBloc.show({ ipAddress: data.ip, macAddress: data.ip });
            for (const name of ["ipRow", "macRow"]) {
                const row = findChild(page, name);
                compare(findChild(row, "value").text, data.shown);
                compare(findChild(row, "copyIcon").visible, data.copy);
            }
        }

        function test_copyPutsTheShownValueOnTheClipboard() {
            const page = createPage("stopped");
            page.serverBloc.show({ ipAddress: "10.1.2.3" });
            Clipboard.setText("");
            mouseClick(findChild(findChild(page, "ipRow"), "copyIcon"));
            compare(Clipboard.text(), "10.1.2.3");
            const notice = findChild(page, "notice");
            verify(notice.visible);
            // The translated notice (its {label} filled in where translations are loaded).
            compare(findChild(notice, "noticeText").text, "info.copiedToClipboard");
            wait(1700);
            verify(notice.visible);
            tryCompare(notice, "visible", false, 1000);
        }

        function test_vpnRow_data() {
            return [
                { tag: "no VPN", vpn: { isConnected: false, interfaceName: null, vpnType: null, ipAddress: null },
                  shown: "vpn.notDetected", copy: false },
                { tag: "connected without address", vpn: { isConnected: true, interfaceName: "tun0", vpnType: "VPN", ipAddress: null },
                  shown: "vpn.connected", copy: false },
                { tag: "connected with address", vpn: { isConnected: true, interfaceName: "wg0", vpnType: "VPN", ipAddress: "10.8.0.2" },
                  shown: "10.8.0.2", copy: true },
            ];
        }
        function test_vpnRow(data) {
            const page = createPage("stopped");
            page.serverBloc.show({ vpnInfo: data.vpn });
            const row = findChild(page, "vpnRow");
            compare(findChild(row, "label").text, "VPN");
            compare(findChild(row, "value").text, data.shown);
            compare(findChild(row, "copyIcon").visible, data.copy);
        }

        function test_layout_data() {
            return [
                { tag: "window width", width: 935, content: 500 },
                { tag: "narrow window", width: 800, content: 800 - 370 - 32 },
            ];
        }
        function test_layout(data) {
            const page = createPage("stopped");
            page.anchors.fill = undefined;
            page.width = data.width;
            page.height = 515;
            waitForRendering(page);
            const drawer = findChild(page, "logsDrawer");
            compare(drawer.width, 370);
            compare(drawer.height, 515);
            compare(drawer.mapToItem(page, 0, 0).x, data.width - 370);
            compare(findChild(page, "mainCard").width, data.content);
            verify(findChild(page, "mainCard").height >= 220);
        }
    
        function test_wakeOnLanIndicator_data() {
            return [
                { tag: "unknown", wol: null, mac: "AA:BB:CC:DD:EE:FF", shown: false },
                { tag: "no MAC address", wol: { interfaceName: "enp3s0", state: "on" }, mac: null, shown: false },
                { tag: "on", wol: { interfaceName: "enp3s0", state: "on" }, mac: "AA:BB:CC:DD:EE:FF", shown: true,
                  tooltip: "wol.on", strikeout: false },
                { tag: "off", wol: { interfaceName: "enp3s0", state: "off" }, mac: "AA:BB:CC:DD:EE:FF", shown: true,
                  tooltip: "wol.off\nsudo ethtool -s enp3s0 wol g\nwol.offLasting", strikeout: false },
                { tag: "unsupported", wol: { interfaceName: "wlan0", state: "unsupported" }, mac: "AA:BB:CC:DD:EE:FF",
                  shown: true, tooltip: "wol.unsupported", strikeout: true },
            ];
        }
        function test_wakeOnLanIndicator(data) {
            const page = createPage("stopped");
            page.serverBloc.show({ macAddress: data.mac, wakeOnLan: data.wol });
            const row = findChild(page, "macRow");
            const badge = findChild(row, "wakeOnLanIndicator");
            compare(badge !== null && badge.visible, data.shown);
            // The row itself is as before.
            compare(findChild(row, "copyIcon").visible, data.mac !== null);
            if (!data.shown) return;
            compare(badge.tooltipText, data.tooltip);
            compare(findChild(badge, "wolLabel").text, "WoL");
            compare(findChild(badge, "wolLabel").font.strikeout, data.strikeout);
            mouseMove(page, 0, 0);
            mouseMove(badge, 2, 2);
            mouseMove(badge, badge.width / 2, badge.height / 2);
            tryCompare(badge, "hovered", true);
            // The offscreen platform has no real pointer and soon reports it
            // gone again, so the tooltip is opened as the pictures open it.
            const tip = findChild(badge, "wolTooltip");
            badge.tooltipShown = true;
            tryCompare(tip, "opened", true);
            compare(tip.text, data.tooltip);
            verify(tip.width <= 340);
        }

        function test_wakeOnLanOffCopiesTheCommand() {
            const page = createPage("stopped");
            page.serverBloc.show({ wakeOnLan: { interfaceName: "eno1", state: "off" } });
            Clipboard.setText("");
            mouseClick(findChild(findChild(page, "macRow"), "wakeOnLanIndicator"));
            compare(Clipboard.text(), "sudo ethtool -s eno1 wol g");
            verify(findChild(page, "notice").visible);
        }

        function test_firewallNote_data() {
            return [
                { tag: "no firewall", fw: { active: "", portAllowed: true, allowing: false, allowFailed: false },
                  shown: false },
                { tag: "port allowed", fw: { active: "ufw", portAllowed: true, allowing: false, allowFailed: false },
                  shown: false },
                { tag: "ufw", fw: { active: "ufw", portAllowed: false, allowing: false, allowFailed: false },
                  shown: true, enabled: true, spinner: false, failure: false, portEnabled: true },
                // While the password prompt is open the port cannot change:
                // its answer is for the port shown.
                { tag: "firewalld, asking", fw: { active: "firewalld", portAllowed: false, allowing: true, allowFailed: false },
                  shown: true, enabled: false, spinner: true, failure: false, portEnabled: false },
                { tag: "refused", fw: { active: "ufw", portAllowed: false, allowing: false, allowFailed: true },
                  shown: true, enabled: true, spinner: false, failure: true, portEnabled: true },
            ];
        }
        function test_firewallNote(data) {
            const page = createPage("running");
            page.serverBloc.show({ firewall: data.fw });
            const note = findChild(page, "firewallNote");
            compare(note.visible, data.shown);
            compare(findChild(page, "portSelector").field.enabled, data.shown ? data.portEnabled : true);
            if (!data.shown) return;
            compare(findChild(note, "firewallText").text, "firewall.active");
            compare(findChild(note, "firewallText").visible, !data.failure);
            const button = findChild(note, "allowPortButton");
            compare(button.text, "firewall.allowPort");
            compare(button.enabled, data.enabled);
            compare(findChild(note, "allowSpinner").visible, data.spinner);
            compare(findChild(note, "firewallFailure").visible, data.failure);
            mouseClick(button);
            compare(page.serverBloc.journal, data.enabled ? ["OnAllowFirewallPort"] : []);
            // The page still fits the window with the note shown.
            waitForRendering(page);
            const button2 = findChild(page, "actionButton");
            verify(button2.mapToItem(page, 0, button2.height).y <= page.height - 16);
        }

        function test_aSuccessfulAllowIsShownAndTheNoteGoes() {
            const page = createPage("running");
            const fw = { active: "ufw", portAllowed: false, allowing: false, allowFailed: false };
            page.serverBloc.show({ firewall: fw });
            mouseClick(findChild(page, "allowPortButton"));
            page.serverBloc.show({ firewall: Object.assign({}, fw, { allowing: true }) });
            verify(!findChild(page, "notice").visible);
            page.serverBloc.show({ firewall: Object.assign({}, fw, { portAllowed: true }) });
            verify(!findChild(page, "firewallNote").visible);
            const notice = findChild(page, "notice");
            verify(notice.visible);
            compare(findChild(notice, "noticeText").text, "firewall.portAllowed");
        }
    }
}
