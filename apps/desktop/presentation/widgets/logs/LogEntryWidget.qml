import QtQuick
import QtQuick.Layouts
import Norvane.Foundation

// One line of the server log: its time above its selectable message.
Item {
    id: entry

    property string time
    property string message

    implicitHeight: column.implicitHeight + 20

    ColumnLayout {
        id: column
        x: 16
        y: 10
        width: entry.width - 32
        spacing: 0

        Text {
            objectName: "time"
            text: entry.time
            font: AppTheme.labelSmall
            color: AppTheme.primary
        }
        NRVSeparator {
            separatorHeight: 5
        }
        TextEdit {
            objectName: "message"
            Layout.fillWidth: true
            text: entry.message
            // Peers choose what is logged: never read it as markup.
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: AppTheme.bodyMedium
            color: AppTheme.colorOnSurface
            selectionColor: AppTheme.primary
            selectedTextColor: AppTheme.colorOnPrimary
        }
    }
}
