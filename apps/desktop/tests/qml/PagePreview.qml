import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// The server page in a window of the main window's size, with sample data;
// optionally a popup or a dialog open over it.
Window {
    id: window

    property string status: "stopped"
    property string themeMode: "light"
    // Puts the focus into the port field, which opens its dropdown.
    property bool portFocused: false
    // A popup or dialog to open (see page_preview --help).
    property string show: ""
    property bool standalone: false
    // The MAC row's Wake-on-LAN state ("on", "off", "unsupported" or none),
    // with its tooltip open when wolTooltip is set.
    property string wol: ""
    property bool wolTooltip: false
    // The firewall note: "ufw", "firewalld", "allowing", "failed" or none.
    property string firewall: ""
    // What --show opened, for a picture of it alone.
    property Item shownItem: null

    // Where it is now, in window coordinates (asked when the picture is taken).
    function shownRect() {
        if (!shownItem) return Qt.rect(0, 0, 0, 0);
        const origin = shownItem.mapToItem(null, 0, 0);
        return Qt.rect(origin.x, origin.y, shownItem.width, shownItem.height);
    }

    width: 935
    height: 515
    visible: true
    title: "Norvane"
    color: AppTheme.windowBackground

    Binding { target: AppTheme; property: "mode"; value: window.themeMode }

    FakeServerBloc {
        id: serverBloc
        readonly property var sample: ({
            // "failed": a start that failed and is not retried; "retry-attempt":
            // a retried start's next attempt.
            status: window.status === "failed" ? "error" : window.status === "retry-attempt" ? "starting" : window.status,
            // The in-process server retries a failed start by itself.
            retrying: window.status === "error" || window.status === "retry-attempt",
            vpnInfo: { isConnected: true, interfaceName: "wg0", vpnType: "VPN", ipAddress: "10.8.0.2" },
            wakeOnLan: window.wol === "" ? null : { interfaceName: "enp3s0", state: window.wol },
            firewall: { active: window.firewall === "" ? "" : window.firewall === "firewalld" ? "firewalld" : "ufw",
                        portAllowed: false, allowing: window.firewall === "allowing",
                        allowFailed: window.firewall === "failed" },
        })
        onSampleChanged: serverBloc.show(sample)
        Component.onCompleted: {
            serverBloc.show(sample);
            addLog("09:05:01", "🚀 Server started on port 8081");
            addLog("09:05:03", "[+] Device connected: 192.168.1.42 (app v2.2.0)");
            addLog("09:07:12", "[POWER] SUSPEND requested by 192.168.1.42");
            addLog("09:07:13", "[-] Device disconnected: 192.168.1.42 — a long line that wraps inside the panel to show how messages flow over several lines");
        }
    }
    FakeSettingsBloc {
        id: settingsBloc
        readonly property string sample: window.themeMode
        onSampleChanged: settingsBloc.show({ themeMode: sample })
        Component.onCompleted: settingsBloc.show({ themeMode: sample })
    }
    FakeAppServices {
        id: services
        standalone: window.standalone
        guiAutoStart: true
    }

    FakePhoneTrust {
        id: phoneTrust
        onlyTrusted: true
        phones: [{ address: "192.168.1.42", mac: "3c:5a:b4:01:9e:42", name: "Ana's phone" },
                 { address: "192.168.1.57", mac: "", name: "" }]
        seen: [{ address: "192.168.1.77", mac: "" }]
        refused: window.show === "trust-prompt" ? { address: "192.168.1.77", mac: "" } : ({})
    }

    LocalizationWrapper {
        anchors.fill: parent
        ServerControlPage {
            id: page
            anchors.fill: parent
            serverBloc: serverBloc
            settingsBloc: settingsBloc
            services: services
        }
        TrustPrompt {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 100
            trust: phoneTrust
        }
    }

    Timer {
        running: window.portFocused || window.show !== "" || window.wolTooltip
        interval: 100
        onTriggered: {
            if (window.portFocused) {
                const selector = findItem(page, "portSelector");
                selector.field.forceActiveFocus();
                selector.field.text = "80";
                selector._filterPorts("80");
            }
            if (window.wolTooltip) findItem(page, "wakeOnLanIndicator").tooltipShown = true;
            const header = findItem(page, "appHeader");
            const dialogs = {
                "close": [closeDialog, { serverRunning: true }],
                "close-standalone": [closeDialog, { standalone: true, serverRunning: true, serviceInstalled: true }],
                "close-unmanaged": [closeDialog, { standalone: true, serverRunning: true }],
                "close-stopped": [closeDialog, { standalone: true }],
                "migration": [migrationDialog, {}],
                "translation-error": [translationErrorDialog, {
                    error: "FormatException: Unexpected character (at line 3, character 5) in assets/translations/ca.json" }],
                "update": [updateDialog, { currentVersion: "2.2.0", latestVersion: "2.3.1", services: services }],
                "no-updates": [noUpdatesDialog, { version: "2.2.0" }],
                "update-failed": [checkFailedDialog, { failure: "serverError", statusCode: 500 }],
                "update-unreadable": [checkFailedDialog, { failure: "unreadableAnswer" }],
                "trusted-phones": [trustedPhonesDialog, { trust: phoneTrust }],
            };
            let shown = null;
            if (window.show === "settings" || window.show === "settings-login-failed") {
                header._openSettings();
                shown = header.settingsEntry.popup;
                if (window.show === "settings-login-failed")
                    shown._loginError = "Permission denied";
                findItem(shown, "trustedPhonesSection").trust = phoneTrust;
            } else if (window.show === "mobile-app") {
                header._openMobileApp();
                shown = header.mobileAppEntry.popup;
            } else if (dialogs[window.show]) {
                const [component, properties] = dialogs[window.show];
                const dialog = component.createObject(page, properties);
                dialog.open();
                shown = dialog.contentItem.parent;
            }
            window.shownItem = shown;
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

    Component { id: closeDialog; CloseAppDialog {} }
    Component { id: migrationDialog; MigrationDialog {} }
    Component { id: translationErrorDialog; TranslationErrorDialog {} }
    Component { id: updateDialog; UpdateDialog {} }
    Component { id: noUpdatesDialog; NoUpdatesDialog {} }
    Component { id: checkFailedDialog; UpdateCheckFailedDialog {} }
    Component { id: trustedPhonesDialog; TrustedPhonesDialog {} }
}
