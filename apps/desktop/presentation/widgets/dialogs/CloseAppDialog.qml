import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop

// Asks before quitting: finished(false) keeps the application, finished(true)
// quits. In standalone mode the server goes on running without it.
DesktopDialog {
    id: dialog

    property bool standalone: false

    dismissible: false
    iconPath: standalone ? Icons.info : Icons.warning
    title: qsTrId(standalone ? "exit.standalone_dialog_title" : "exit.dialog_title")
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
        text: dialog.standalone
              ? dialog._message("exit.standalone_dialog_message_part1", "exit.standalone_dialog_message_bold",
                                "exit.standalone_dialog_message_part2")
              : dialog._message("exit.dialog_message_part1", "exit.dialog_message_bold", "exit.dialog_message_part2")
    }

    // Three translated parts, the middle one bold. The parts are plain text
    // joined into styled text.
    function _message(first, bold, last) {
        const escape = text => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
        return escape(qsTrId(first)) + "<b>" + escape(qsTrId(bold)) + "</b>" + escape(qsTrId(last));
    }
}
