import QtQuick
import QtTest
import Norvane.Foundation

Item {
    id: root
    width: 400
    height: 200

    Component {
        id: buttonComponent
        NrvButton { width: 300; text: "server.startServer" }
    }
    Component {
        id: outlinedComponent
        NrvOutlinedButton { width: 300; text: "logs.clear"; iconPath: "M4 7h16" }
    }
    Component {
        id: textComponent
        NrvTextButton { text: "header.settings" }
    }
    Component {
        id: spyComponent
        SignalSpy { signalName: "clicked" }
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        function cleanup() {
            AppTheme.mode = "light";
        }

        function test_nrvButtonStates_data() {
            return [
                { tag: "enabled", enabled: true, loading: false, clicks: 1, spinner: false, background: 1.0, elevation: 2 },
                { tag: "enabled and loading", enabled: true, loading: true, clicks: 0, spinner: true, background: 1.0, elevation: 2 },
                { tag: "disabled", enabled: false, loading: false, clicks: 0, spinner: false, background: 0.5, elevation: 0 },
                { tag: "disabled and loading", enabled: false, loading: true, clicks: 0, spinner: true, background: 0.5, elevation: 0 },
            ];
        }
        function test_nrvButtonStates(data) {
            const button = createTemporaryObject(buttonComponent, root, { isEnabled: data.enabled, isLoading: data.loading });
            const spy = createTemporaryObject(spyComponent, root, { target: button });
            mouseClick(button);
            compare(spy.count, data.clicks);
            compare(findChild(button, "spinner").visible, data.spinner);
            compare(findChild(button, "label").visible, !data.spinner);
            // Its own colours, not the toolkit's grey, also while inert.
            fuzzyCompare(button.backgroundColor.a, data.background, 0.01);
            compare(button.backgroundColor.r, AppTheme.primary.r);
            fuzzyCompare(button.foregroundColor.a, data.enabled ? 1.0 : 0.7, 0.01);
            compare(button.background.children[0].elevation, data.elevation);
        }

        function test_untranslatedKeyShowsItself() {
            for (const component of [buttonComponent, outlinedComponent, textComponent]) {
                const button = createTemporaryObject(component, root);
                compare(findChild(button, "label").text, button.text);
            }
        }

        function test_outlinedAndTextButtonsReactToPresses() {
            for (const component of [outlinedComponent, textComponent]) {
                const button = createTemporaryObject(component, root);
                const spy = createTemporaryObject(spyComponent, root, { target: button });
                mouseClick(button);
                compare(spy.count, 1);
            }
        }

        function test_themeChangeBlendsOver200ms() {
            AppTheme.mode = "light";
            tryCompare(AppTheme, "primary", AppTheme.lightTheme.primary);
            AppTheme.mode = "dark";
            verify(AppTheme.isDark);
            verify(AppTheme.primary !== AppTheme.darkTheme.primary);
            wait(60);
            verify(AppTheme.primary !== AppTheme.lightTheme.primary);
            verify(AppTheme.primary !== AppTheme.darkTheme.primary);
            tryCompare(AppTheme, "primary", AppTheme.darkTheme.primary, 400);
            compare(AppTheme.windowBackground, Qt.color("#121212"));
        }

        function test_systemModeFollowsTheDesktop() {
            AppTheme.mode = "system";
            compare(AppTheme.isDark, AppTheme.systemDark);
        }
    }
}
