import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop

// Asks before quitting: finished(false) keeps the application, finished(true)
// quits. What it says of the phone follows the server as it is: running in
// the application (exiting stops it), running as an installed system service
// (it goes on), running without one (it goes on until the user logs out or
// restarts), or not running at all.
DesktopDialog {
    id: dialog

    property bool standalone: false
    // Follow the real state while the dialog is open; the defaults promise
    // nothing.
    property bool serverRunning: false
    property bool serviceInstalled: false

    // "embedded", "service", "unmanaged" or "stopped".
    readonly property string variant: !serverRunning ? "stopped"
                                      : !standalone ? "embedded"
                                      : serviceInstalled ? "service" : "unmanaged"
    // The message's three parts per variant, the middle one bold.
    readonly property var _parts: ({
        embedded: ["exit.dialog_message_part1", "exit.dialog_message_bold", "exit.dialog_message_part2"],
        service: ["exit.standalone_dialog_message_part1", "exit.standalone_dialog_message_bold",
                  "exit.standalone_dialog_message_part2"],
        unmanaged: ["exit.unmanaged_dialog_message_part1", "exit.unmanaged_dialog_message_bold",
                    "exit.unmanaged_dialog_message_part2"],
        stopped: ["exit.stopped_dialog_message_part1", "exit.stopped_dialog_message_bold",
                  "exit.stopped_dialog_message_part2"]
    })

    dismissible: false
    iconPath: variant === "embedded" || variant === "unmanaged" ? Icons.warning : Icons.info
    title: qsTrId(variant === "embedded" ? "exit.dialog_title" : "exit.standalone_dialog_title")
    primaryLabel: qsTrId("exit.keep_opened")
    primaryAction: () => false
    secondaryLabel: qsTrId("exit.close_anyway")
    secondaryAction: () => true

    Text {
        objectName: "message"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        font: AppTheme.bodyMedium
        color: AppTheme.colorOnSurfaceVariant
        text: dialog._message(...dialog._parts[dialog.variant])
    }

    // Three translated parts, the middle one bold. The parts are plain text
    // joined into styled text.
    function _message(first, bold, last) {
        const escape = text => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
        return escape(qsTrId(first)) + "<b>" + escape(qsTrId(bold)) + "</b>" + escape(qsTrId(last));
    }
}
