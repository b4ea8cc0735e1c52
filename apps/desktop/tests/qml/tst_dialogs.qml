import QtQuick
import QtTest
import Norvane.Foundation
import Norvane.Desktop

Item {
    id: root
    width: 935
    height: 515

    Component { id: closeDialog; CloseAppDialog {} }
    Component { id: updateDialog; UpdateDialog {} }
    Component { id: noUpdatesDialog; NoUpdatesDialog {} }
    Component { id: checkFailedDialog; UpdateCheckFailedDialog {} }
    Component { id: translationErrorDialog; TranslationErrorDialog { supportAddress: "support@norvane.example" } }
    Component { id: genericDialog; DesktopDialog { iconPath: Icons.info; title: "A title" } }
    Component { id: fakeServices; FakeAppServices {} }
    Component { id: finishedSpy; SignalSpy { signalName: "finished" } }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function openDialog(component, properties) {
            const dialog = createTemporaryObject(component, root, properties || {});
            const spy = createTemporaryObject(finishedSpy, root, { target: dialog });
            dialog.open();
            tryVerify(() => dialog.opened);
            return { dialog: dialog, spy: spy };
        }

        function child(dialog, name) {
            return findChild(dialog.contentItem, name);
        }

        function test_frame() {
            const { dialog } = openDialog(genericDialog, { primaryLabel: "OK" });
            verify(dialog.width >= 300 && dialog.width <= 420);
            compare(dialog.background.width, dialog.width);
            compare(dialog.background.height, dialog.height);
            verify(dialog.height > child(dialog, "dialogTitle").y + 100);
            compare(child(dialog, "dialogTitle").text, "A title");
            verify(!child(dialog, "secondaryButton").visible);
        }

        function test_closeAppDialogResults_data() {
            return [
                { tag: "keep, embedded", standalone: false, button: "primaryButton", result: false,
                  icon: Icons.warning, title: "exit.dialog_title", bold: "exit.dialog_message_bold" },
                { tag: "close anyway, standalone", standalone: true, button: "secondaryButton", result: true,
                  icon: Icons.info, title: "exit.standalone_dialog_title", bold: "exit.standalone_dialog_message_bold" },
            ];
        }
        function test_closeAppDialogResults(data) {
            const { dialog, spy } = openDialog(closeDialog, { standalone: data.standalone });
            compare(dialog.iconPath, data.icon);
            compare(child(dialog, "dialogTitle").text, data.title);
            verify(child(dialog, "message").text.indexOf("<b>" + data.bold + "</b>") >= 0);
            compare(child(dialog, "primaryButton").text, "exit.keep_opened");
            compare(child(dialog, "secondaryButton").text, "exit.close_anyway");
            // A click outside does not close it.
            mouseClick(root, 5, 5);
            verify(dialog.opened);
            mouseClick(child(dialog, data.button));
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], data.result);
            tryVerify(() => !dialog.visible);
        }

        function test_updateDialogDownloadsAndCloses() {
            const services = createTemporaryObject(fakeServices, root);
            const { dialog, spy } = openDialog(updateDialog,
                { currentVersion: "2.2.0", latestVersion: "2.3.1", services: services });
            compare(child(dialog, "message").text, "2.2.0 → 2.3.1");
            mouseClick(child(dialog, "primaryButton"));
            compare(services.calls, ["openDownloadPage"]);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], undefined);
        }

        function test_resultDialogsCloseOnAClickOutside() {
            const { dialog, spy } = openDialog(noUpdatesDialog, { version: "2.2.0" });
            compare(child(dialog, "message").text, "update.currentVersion");
            mouseClick(root, 5, 5);
            compare(spy.count, 1);
            tryVerify(() => !dialog.visible);
        }

        function test_updateCheckFailedDialog_data() {
            return [
                { tag: "refused, retry", failure: "noConnection", message: "update.failedNoConnection",
                  button: "primaryButton", result: "retry" },
                { tag: "no such host, close", failure: "hostNotFound", message: "update.failedHostNotFound",
                  button: "secondaryButton", result: undefined },
                { tag: "no answer", failure: "timeout", message: "update.failedTimeout",
                  button: "primaryButton", result: "retry" },
                { tag: "server error", failure: "serverError", message: "update.failedServerError",
                  button: "secondaryButton", result: undefined },
            ];
        }
        function test_updateCheckFailedDialog(data) {
            const { dialog, spy } = openDialog(checkFailedDialog, { failure: data.failure, statusCode: 500 });
            compare(child(dialog, "dialogTitle").text, "update.checkFailed");
            compare(child(dialog, "message").text, data.message);
            compare(child(dialog, "primaryButton").text, "update.retry");
            compare(child(dialog, "secondaryButton").text, "update.close");
            mouseClick(child(dialog, data.button));
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], data.result);
        }

        function test_longLabelsWrapWithinTheWidth() {
            const { dialog } = openDialog(genericDialog, {
                primaryLabel: "A primary label that is rather long",
                secondaryLabel: "And a secondary label that is long too" });
            compare(dialog.width, 420);
            const primary = child(dialog, "primaryButton");
            const secondary = child(dialog, "secondaryButton");
            waitForItemPolished(child(dialog, "dialogButtons"));
            verify(secondary.y >= primary.y + primary.height + 8);
        }

        function test_translationErrorReportScrollsInItsBox() {
            const { dialog } = openDialog(translationErrorDialog, { error: "line\n".repeat(40) + "end" });
            const box = child(dialog, "reportBox");
            compare(box.height, 120);
            const report = child(dialog, "report");
            verify(report.text.indexOf("Timestamp: ") === 0);
            verify(report.text.indexOf("App locale: unknown\n") > 0);
            verify(report.height > 120);
            verify(dialog.height < 120 + 400);
            compare(child(dialog, "contact").text, "Contact the developer: support@norvane.example");
            compare(child(dialog, "dialogTitle").text, "Translation Error");
        }
    }
}
