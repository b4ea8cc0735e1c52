import QtQuick
import QtTest
import Norvane.Desktop

Item {
    id: root
    width: 500
    height: 400

    Component {
        id: selectorComponent
        Item {
            property alias selector: selector
            property FakeServerBloc serverBloc: FakeServerBloc {}
            property FakeSettingsBloc settingsBloc: FakeSettingsBloc { journal: serverBloc.journal }
            anchors.fill: parent
            PortSelector {
                id: selector
                width: 300
                port: serverBloc.port
                serverBloc: parent.serverBloc
                settingsBloc: parent.settingsBloc
            }
            // Something else that can take the focus, and a button elsewhere on the page.
            TextInput { objectName: "elsewhere"; activeFocusOnTab: true; y: 300; width: 100; height: 20 }
            MouseArea {
                objectName: "button"
                property int clicks: 0
                x: 350; y: 300; width: 100; height: 40
                onClicked: clicks++
            }
        }
    }
    Component {
        id: otherWindowComponent
        Window { width: 100; height: 100; visible: true }
    }

    TestCase {
        name: "PortSelector"
        when: windowShown

        function createSelector() {
            const host = createTemporaryObject(selectorComponent, root);
            verify(host);
            return host;
        }

        function typeText(field, text) {
            field.forceActiveFocus();
            field.selectAll();
            keyClick(Qt.Key_Delete);
            for (const c of text) keyClick(c);
        }

        // The ways an edit ends and the typed port is applied.
        function endEdit(host, how) {
            switch (how) {
            case "Enter": keyClick(Qt.Key_Return); break;
            case "click on the page": mouseClick(host, 250, 380); break;
            case "click on a button": mouseClick(findChild(host, "button")); break;
            case "Tab": keyClick(Qt.Key_Tab); break;
            }
        }

        function test_filter_data() {
            return [
                { tag: "empty", text: "", ports: [8081, 8080, 9090, 3000] },
                { tag: "80", text: "80", ports: [80, 8081, 8080, 8000] },
                { tag: "8", text: "8", ports: [8, 8081, 8080, 8000] },
                { tag: "0 is out of range", text: "0", ports: [8081, 8080, 9090, 3000] },
                { tag: "1", text: "1", ports: [1, 8081, 10000] },
                { tag: "8080", text: "8080", ports: [8080] },
                { tag: "65536", text: "65536", ports: [] },
            ];
        }
        function test_filter(data) {
            const host = createSelector();
            typeText(host.selector.field, data.text);
            compare(host.selector.offeredPorts, data.ports);
            verify(host.selector.dropdownOpen);
            const hint = findChild(host.selector.dropdown.contentItem, "dropdownHint");
            compare(hint !== null && hint.visible, data.ports.length === 0);
        }

        function test_validation_data() {
            return [
                { tag: "zero", text: "0", shown: "8081", events: [] },
                { tag: "too large", text: "65536", shown: "8081", events: [] },
                { tag: "empty", text: "", shown: "8081", events: [] },
                { tag: "current port", text: "8081", shown: "8081", events: [] },
                { tag: "new port", text: "9000", shown: "9000", events: ["OnChangePort 9000", "OnSetPort 9000"] },
                { tag: "leading zeros", text: "00080", shown: "80", events: ["OnChangePort 80", "OnSetPort 80"] },
            ];
        }
        function test_validation(data) {
            const host = createSelector();
            typeText(host.selector.field, data.text);
            endEdit(host, "Enter");
            compare(host.selector.field.text, data.shown);
            compare(host.serverBloc.journal, data.events);
            verify(!host.selector.dropdownOpen);
        }

        function test_editEnds_data() {
            return [{ tag: "Enter" }, { tag: "click on the page" }, { tag: "click on a button" }, { tag: "Tab" }];
        }
        function test_editEnds(data) {
            const host = createSelector();
            typeText(host.selector.field, "9000");
            verify(host.selector.dropdownOpen);
            endEdit(host, data.tag);
            compare(host.serverBloc.journal, ["OnChangePort 9000", "OnSetPort 9000"]);
            verify(!host.selector.dropdownOpen);
            verify(!host.selector.field.activeFocus);
            // The click that ended the edit still reached what it was aimed at.
            compare(findChild(host, "button").clicks, data.tag === "click on a button" ? 1 : 0);
        }

        function test_anotherWindowTakingTheFocusIsNoEnd() {
            const host = createSelector();
            const window = host.Window.window;
            typeText(host.selector.field, "9");
            const other = createTemporaryObject(otherWindowComponent, root);
            other.requestActivate();
            tryVerify(() => !host.selector.field.activeFocus);
            window.requestActivate();
            tryVerify(() => host.selector.field.activeFocus);
            // Nothing applied or put back, and the edit goes on where it was.
            compare(host.selector.field.text, "9");
            verify(host.selector.dropdownOpen);
            keyClick("0");
            compare(host.selector.offeredPorts, [90, 9090]);
            endEdit(host, "click on the page");
            compare(host.serverBloc.journal, ["OnChangePort 90", "OnSetPort 90"]);
        }

        function test_pasteKeepsDigitsOnly_data() {
            return [
                { tag: "letters dropped", pasted: "80a8", shown: "808" },
                { tag: "cut to five", pasted: "123456", shown: "12345" },
                { tag: "mixed and long", pasted: "1a2b3c4d5e6", shown: "12345" },
            ];
        }
        function test_pasteKeepsDigitsOnly(data) {
            const host = createSelector();
            const field = host.selector.field;
            Clipboard.setText(data.pasted);
            field.forceActiveFocus();
            field.selectAll();
            keySequence(StandardKey.Paste);
            compare(field.text, data.shown);
        }

        function test_typingPastFiveDigitsIsRefused() {
            const host = createSelector();
            typeText(host.selector.field, "123456");
            compare(host.selector.field.text, "12345");
        }

        function test_pickingAnItemSendsBothEventsOnce_data() {
            return [{ tag: "another port", typed: "80", port: 8080 }, { tag: "the current port", typed: "8", port: 8081 }];
        }
        function test_pickingAnItemSendsBothEventsOnce(data) {
            const host = createSelector();
            typeText(host.selector.field, data.typed);
            verify(host.selector.dropdownOpen);
            const item = findChild(host.selector.dropdown.contentItem, "portItem" + data.port);
            verify(item);
            waitForItemPolished(host.selector.dropdown.contentItem);
            mouseClick(item);
            compare(host.serverBloc.journal, ["OnChangePort " + data.port, "OnSetPort " + data.port]);
            compare(host.selector.field.text, String(data.port));
            verify(!host.selector.field.activeFocus);
            verify(!host.selector.dropdownOpen);
        }

        function test_dropdownPlacementAndCurrentItem() {
            const host = createSelector();
            host.selector.field.forceActiveFocus();
            const dropdown = host.selector.dropdown;
            compare(dropdown.width, host.selector.width);
            const origin = host.selector.mapToItem(null, 0, 0);
            const top = dropdown.contentItem.mapToItem(null, 0, 0);
            compare(top.x, origin.x);
            compare(top.y, origin.y + host.selector.height + 4);
            verify(findChild(dropdown.contentItem, "portItem8081").current);
            typeText(host.selector.field, "80");
            verify(findChild(dropdown.contentItem, "portItem8081").current);
            verify(!findChild(dropdown.contentItem, "portItem8080").current);
        }

        function test_portFromStateReplacesTypedText() {
            const host = createSelector();
            typeText(host.selector.field, "90");
            host.serverBloc.show({ port: 7000 });
            compare(host.selector.field.text, "7000");
        }

        function test_disablingWhileTypingDropsTheEdit() {
            const host = createSelector();
            typeText(host.selector.field, "9");
            host.selector.isEnabled = false;
            compare(host.serverBloc.journal, []);
            compare(host.selector.field.text, "8081");
            verify(!host.selector.dropdownOpen);
        }

        function test_disabledSelectorCannotOpen() {
            const host = createSelector();
            host.selector.isEnabled = false;
            mouseClick(host.selector.field);
            host.selector.field.forceActiveFocus();
            verify(!host.selector.field.activeFocus);
            verify(!host.selector.dropdownOpen);
        }
    }
}
