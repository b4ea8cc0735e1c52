import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop

// Asks before quitting: finished(false) keeps the application, finished(true)
// quits. In standalone mode the server goes on running without it.
DesktopDialog {
    id: dialog

    property bool standalone: false

    readonly property string _prefix: standalone ? "exit.standalone_dialog_" : "exit.dialog_"

    dismissible: false
    iconPath: standalone ? Icons.info : Icons.warning
    title: qsTrId(_prefix + "title")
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
        text: dialog._escape(qsTrId(dialog._prefix + "message_part1"))
              + "<b>" + dialog._escape(qsTrId(dialog._prefix + "message_bold")) + "</b>"
              + dialog._escape(qsTrId(dialog._prefix + "message_part2"))
    }

    // The parts are plain text joined into styled text.
    function _escape(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }
}
