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
                { tag: "keep, embedded", standalone: false, running: true, button: "primaryButton", result: false,
                  icon: Icons.warning, title: "exit.dialog_title", bold: "exit.dialog_message_bold" },
                { tag: "close anyway, standalone", standalone: true, running: true, installed: true,
                  button: "secondaryButton", result: true, icon: Icons.info, title: "exit.standalone_dialog_title",
                  bold: "exit.standalone_dialog_message_bold" },
            ];
        }
        function test_closeAppDialogResults(data) {
            const { dialog, spy } = openDialog(closeDialog, { standalone: data.standalone, serverRunning: data.running,
                                                              serviceInstalled: data.installed === true });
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

        // What the dialog says of the phone follows the server: only a
        // running, installed service goes on serving as before.
        function test_closeAppDialogFollowsTheServer_data() {
            return [
                { tag: "embedded, running", standalone: false, running: true, installed: false,
                  icon: Icons.warning, title: "exit.dialog_title", parts: "exit.dialog_message" },
                { tag: "embedded, stopped", standalone: false, running: false, installed: false,
                  icon: Icons.info, title: "exit.standalone_dialog_title", parts: "exit.stopped_dialog_message" },
                { tag: "standalone service, running", standalone: true, running: true, installed: true,
                  icon: Icons.info, title: "exit.standalone_dialog_title", parts: "exit.standalone_dialog_message" },
                { tag: "standalone service, stopped", standalone: true, running: false, installed: true,
                  icon: Icons.info, title: "exit.standalone_dialog_title", parts: "exit.stopped_dialog_message" },
                { tag: "standalone without service, running", standalone: true, running: true, installed: false,
                  icon: Icons.warning, title: "exit.standalone_dialog_title", parts: "exit.unmanaged_dialog_message" },
                { tag: "standalone without service, stopped", standalone: true, running: false, installed: false,
                  icon: Icons.info, title: "exit.standalone_dialog_title", parts: "exit.stopped_dialog_message" },
            ];
        }
        function test_closeAppDialogFollowsTheServer(data) {
            const { dialog } = openDialog(closeDialog, { standalone: data.standalone, serverRunning: data.running,
                                                         serviceInstalled: data.installed });
            compare(dialog.iconPath, data.icon);
            compare(child(dialog, "dialogTitle").text, data.title);
            compare(child(dialog, "message").text, data.parts + "_part1<b>" + data.parts + "_bold</b>"
                                                   + data.parts + "_part2");
            // The server stops (or comes up) while the dialog is open.
            dialog.serverRunning = !data.running;
            const after = !data.running ? (data.standalone ? (data.installed ? "exit.standalone_dialog_message"
                                                                             : "exit.unmanaged_dialog_message")
                                                           : "exit.dialog_message")
                                        : "exit.stopped_dialog_message";
            verify(child(dialog, "message").text.indexOf("<b>" + after + "_bold</b>") >= 0);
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
                { tag: "unreadable answer, retry", failure: "unreadableAnswer", message: "update.failedUnreadable",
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
