import QtQuick
import QtTest
import Norvane.Foundation
import Norvane.Desktop
import "../../presentation/widgets/header/popup_placement.js" as Placement

Item {
    id: root
    width: 935
    height: 515

    Component {
        id: headerComponent
        Item {
            property alias header: header
            property FakeAppServices services: FakeAppServices {}
            property FakeSettingsBloc settingsBloc: FakeSettingsBloc {}
            property QtObject localization: QtObject {
                property string currentKey: "english"
                property var languages: [
                    { key: "english", code: "en", name: "English" },
                    { key: "spanish", code: "es", name: "Español" },
                    { key: "catalan", code: "ca", name: "Català" },
                    { key: "french", code: "fr", name: "Français" },
                ]
                property var selected: []
                function selectLocale(code) { selected.push(code); }
            }
            anchors.fill: parent
            AppHeader {
                id: header
                width: parent.width
                settingsBloc: parent.settingsBloc
                services: parent.services
                localization: parent.localization
            }
        }
    }

    TestCase {
        name: "AppHeader"
        when: windowShown

        function createHeader(properties) {
            const host = createTemporaryObject(headerComponent, root);
            for (const name in properties || {}) host.services[name] = properties[name];
            return host;
        }
        function openSettings(host) {
            mouseClick(findChild(host.header, "settingsButton"));
            verify(host.header.settingsEntry);
            return host.header.settingsEntry.popup;
        }
        function child(popup, name) {
            return findChild(popup, name);
        }

        function test_placement_data() {
            return [
                { tag: "centred under the button", button: Qt.rect(300, 12, 80, 40), width: 935, left: 200 },
                { tag: "button near the left edge", button: Qt.rect(60, 12, 80, 40), width: 935, left: 16 },
                { tag: "button near the right edge", button: Qt.rect(920, 12, 60, 40), width: 1000, left: 704 },
                { tag: "window narrower than 312", button: Qt.rect(100, 12, 80, 40), width: 300, left: 16 },
                { tag: "not laid out", button: Qt.rect(100, 12, 0, 0), width: 935, left: null },
            ];
        }
        function test_placement(data) {
            const place = Placement.placePopup(data.button, data.width);
            if (data.left === null) {
                compare(place, null);
                return;
            }
            compare(place.x, data.left);
            compare(place.y, data.button.y + data.button.height + 4);
        }

        function test_settingsPopupOpensUnderItsButton() {
            const host = createHeader();
            const popup = openSettings(host);
            const button = findChild(host.header, "settingsButton");
            const origin = button.mapToItem(null, 0, 0);
            compare(popup.mapToItem(null, 0, 0).x, origin.x + button.width / 2 - 140);
            compare(popup.mapToItem(null, 0, 0).y, origin.y + button.height + 4);
            compare(popup.width, 280);
            // The barrier closes it, and the click reaches nothing else.
            mouseClick(root, 900, 400);
            compare(host.header.settingsEntry, null);
        }

        function test_aBarrierTakesTheClickMeantForTheOtherButton() {
            const host = createHeader();
            mouseClick(findChild(host.header, "mobileAppButton"));
            verify(host.header.mobileAppEntry);
            mouseClick(findChild(host.header, "settingsButton"));
            compare(host.header.mobileAppEntry, null);
            compare(host.header.settingsEntry, null);
            mouseClick(findChild(host.header, "settingsButton"));
            verify(host.header.settingsEntry);
        }

        // Start at login can be turned off in both modes.
        function test_startupSectionInBothModes_data() {
            return [{ tag: "embedded", standalone: false }, { tag: "standalone", standalone: true }];
        }
        function test_startupSectionInBothModes(data) {
            const host = createHeader({ standalone: data.standalone, guiAutoStart: true });
            const popup = openSettings(host);
            verify(child(popup, "startupSection").visible);
            const toggle = child(popup, "loginSwitch");
            verify(toggle.checked);
            mouseClick(toggle);
            compare(host.services.calls, ["setGuiAutoStart false"]);
            host.services.resolve("setGuiAutoStart", { enabled: false, error: "" });
            verify(!toggle.checked);
            verify(!child(popup, "loginError").visible);
        }

        function test_themeSegments() {
            const host = createHeader();
            host.settingsBloc.show({ themeMode: "system" });
            const popup = openSettings(host);
            verify(!child(popup, "theme_light").raised);
            verify(!child(popup, "theme_dark").raised);
            mouseClick(child(popup, "theme_light"));
            verify(child(popup, "theme_light").raised);
            verify(!child(popup, "theme_dark").raised);
            compare(host.settingsBloc.journal, ["OnChangeTheme light"]);
            compare(host.services.calls, ["setThemeMode light"]);
            verify(host.header.settingsEntry);
        }

        function test_languageGrid() {
            const host = createHeader();
            const popup = openSettings(host);
            const english = child(popup, "language_en");
            const spanish = child(popup, "language_es");
            verify(english.current);
            verify(!spanish.current);
            fuzzyCompare(english.width / english.height, 2.5, 0.01);
            mouseClick(spanish);
            compare(host.localization.selected, ["es"]);
            verify(host.header.settingsEntry);
        }

        // A change that fails shows the switch as it really stands, and why.
        function test_loginSwitchShowsTheServicesRealState() {
            const host = createHeader({ standalone: true, guiAutoStart: false });
            const popup = openSettings(host);
            const toggle = child(popup, "loginSwitch");
            verify(!toggle.checked);
            mouseClick(toggle);
            compare(host.services.calls, ["setGuiAutoStart true"]);
            host.services.resolve("setGuiAutoStart", { enabled: false, error: "Permission denied" });
            verify(!toggle.checked);
            const error = child(popup, "loginError");
            verify(error.visible);
            compare(error.text, "settings.open_on_login_failed");
            mouseClick(toggle);
            verify(!error.visible);
            host.services.resolve("setGuiAutoStart", { enabled: true, error: "" });
            verify(toggle.checked);
            verify(!error.visible);
        }

        function test_updateCheck_data() {
            return [
                { tag: "nothing newer", result: { isNewer: false, currentVersion: "2.2.0", latestVersion: "2.2.0",
                                                  failure: "" },
                  dialog: "update.noUpdates" },
                { tag: "newer", result: { isNewer: true, currentVersion: "2.2.0", latestVersion: "2.3.1", failure: "" },
                  dialog: "update.title" },
                { tag: "failed", result: { isNewer: false, currentVersion: "2.2.0", latestVersion: "",
                                           failure: "serverError", statusCode: 500 },
                  dialog: "update.checkFailed" },
            ];
        }
        function test_updateCheck(data) {
            const host = createHeader();
            const popup = openSettings(host);
            const row = child(popup, "updatesRow");
            mouseClick(row);
            mouseClick(row);
            compare(host.services.calls, ["checkForUpdates"]);
            verify(child(popup, "updateSpinner").visible);
            host.services.resolve("checkForUpdates", data.result);
            verify(!popup.checking);
            verify(popup.resultDialogOpen);
            const dialog = popup.resultDialog;
            tryVerify(() => dialog.opened);
            compare(findChild(dialog.contentItem, "dialogTitle").text, data.dialog);
            // No second check while the result is shown.
            popup._checkForUpdates();
            compare(host.services.calls, ["checkForUpdates"]);
            dialog.finish(undefined);
            verify(!popup.resultDialogOpen);
        }

        function test_retryAfterAFailedCheckChecksAgain() {
            const host = createHeader();
            const popup = openSettings(host);
            mouseClick(child(popup, "updatesRow"));
            host.services.resolve("checkForUpdates", { isNewer: false, currentVersion: "2.2.0", latestVersion: "",
                                                       failure: "noConnection", statusCode: 0 });
            const failed = popup.resultDialog;
            tryVerify(() => failed.opened);
            mouseClick(findChild(failed.contentItem, "primaryButton"));
            compare(host.services.calls, ["checkForUpdates", "checkForUpdates"]);
            verify(child(popup, "updateSpinner").visible);
            host.services.resolve("checkForUpdates", { isNewer: false, currentVersion: "2.2.0", latestVersion: "2.2.0",
                                                       failure: "" });
            tryVerify(() => popup.resultDialog && popup.resultDialog.opened);
            compare(findChild(popup.resultDialog.contentItem, "dialogTitle").text, "update.noUpdates");
            popup.resultDialog.finish(undefined);
        }

        function test_closingWhileCheckingShowsNothing() {
            const host = createHeader();
            const popup = openSettings(host);
            mouseClick(child(popup, "updatesRow"));
            host.header._closeSettings();
            wait(50);  // the popup is gone by the time the answer comes
            host.services.resolve("checkForUpdates", { isNewer: true, currentVersion: "2.2.0", latestVersion: "2.3.1" });
            wait(50);
            const overlay = host.header.Window.window.contentItem;
            compare(findChild(overlay, "dialogTitle"), null);
        }

        function test_guidesAndStores() {
            const host = createHeader();
            mouseClick(findChild(host.header, "guidesButton"));
            mouseClick(findChild(host.header, "mobileAppButton"));
            const popup = host.header.mobileAppEntry.popup;
            compare(popup.width, 300);
            mouseClick(child(popup, "playStoreButton"));
            mouseClick(child(popup, "appStoreButton"));
            compare(host.services.calls, ["openDocs", "openPlayStore", "openAppStore"]);
            verify(host.header.mobileAppEntry);
        }
    }
}
