import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// One line of the server log: its time above its selectable message.
Column {
    id: entry

    property string time
    property string message

    topPadding: 10
    bottomPadding: 10
    leftPadding: 16
    rightPadding: 16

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
        width: entry.width - entry.leftPadding - entry.rightPadding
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
