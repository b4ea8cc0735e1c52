import QtQuick
import QtTest
import Norvane.Foundation
import Norvane.Desktop

Item {
    id: root
    width: 935
    height: 515

    Component {
        id: sectionComponent
        TrustedPhonesSection {
            width: 256
            trust: FakePhoneTrust {}
        }
    }
    Component {
        id: promptComponent
        TrustPrompt {
            trust: FakePhoneTrust {}
        }
    }

    TestCase {
        name: "TrustedPhones"
        when: windowShown

        function openList(section) {
            mouseClick(section);
            const overlay = section.Window.window.contentItem;
            const list = findChild(overlay, "trustedPhoneList");
            verify(list);
            return overlay;
        }

        function test_theRowSaysWhetherOnlyTrustedPhonesMay() {
            const section = createTemporaryObject(sectionComponent, root);
            const state = findChild(section, "trustedPhonesState");
            compare(state.text, "trust.stateOff");
            section.trust.onlyTrusted = true;
            compare(state.text, "trust.stateOn");
            section.trust.listUnreadable = true;
            compare(state.text, "trust.stateUnreadable");
        }

        function test_theSwitchSavesAndThenShowsWhatWasSaved() {
            const section = createTemporaryObject(sectionComponent, root);
            const overlay = openList(section);
            const toggle = findChild(overlay, "onlyTrustedSwitch");
            compare(toggle.checked, false);
            mouseClick(toggle);
            compare(section.trust.calls, ["reload", "setOnlyTrusted true"]);
            // The store refused it: the switch shows off again.
            compare(toggle.checked, false);
            section.trust.onlyTrusted = true;
            compare(toggle.checked, true);
        }

        function test_errorsAndAnUnreadableListAreSaid() {
            const section = createTemporaryObject(sectionComponent, root);
            const overlay = openList(section);
            verify(!findChild(overlay, "trustError").visible);
            verify(!findChild(overlay, "listUnreadable").visible);
            section.trust.listUnreadable = true;
            section.trust.error = "Permission denied";
            verify(findChild(overlay, "trustError").visible);
            verify(findChild(overlay, "listUnreadable").visible);
        }

        function test_theListEditsNamesRemovesAndTrustsSeenPhones() {
            const section = createTemporaryObject(sectionComponent, root);
            section.trust.phones = [{ address: "192.168.1.30", mac: "aa:bb:cc:dd:ee:ff", name: "Pixel" },
                                    { address: "192.168.1.40", mac: "", name: "" }];
            section.trust.seen = [{ address: "192.168.1.50", mac: "" }];
            const overlay = openList(section);
            tryVerify(() => findChild(overlay, "phoneName1") !== null);
            const name = findChild(overlay, "phoneName1");
            compare(name.placeholderText, "trust.namePlaceholder");
            name.forceActiveFocus();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_Return);
            mouseClick(findChild(overlay, "removePhone0"));
            mouseClick(findChild(overlay, "trustSeen0"));
            compare(section.trust.calls, ["reload", "rename 1 a", "remove 0", "trust 192.168.1.50 "]);
        }

        function test_anEmptyListSaysSo() {
            const section = createTemporaryObject(sectionComponent, root);
            const overlay = openList(section);
            verify(findChild(overlay, "noTrustedPhones").visible);
        }

        function test_theRefusalOffersTrust() {
            const prompt = createTemporaryObject(promptComponent, root);
            verify(!prompt.visible);
            prompt.trust.refused = { address: "192.168.1.50", mac: "02:00:00:00:01:50" };
            verify(prompt.visible);
            compare(findChild(prompt, "trustPromptText").text, "trust.refusedText");
            mouseClick(findChild(prompt, "trustThisPhone"));
            mouseClick(findChild(prompt, "dismissRefusal"));
            compare(prompt.trust.calls, ["trustRefused", "dismissRefused"]);
        }
    }
}
