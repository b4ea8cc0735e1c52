import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Norvane.Foundation
import Norvane.Desktop

// Tells that a translation file failed to load. Every text is fixed English:
// the translations are what is missing.
DesktopDialog {
    id: dialog

    // The load error that LocalizationService recorded.
    property string error
    property string supportAddress: AppServices.supportAddress

    iconPath: Icons.translate
    title: "Translation Error"
    primaryLabel: "OK"

    DialogText {
        text: "A translation file could not be loaded. The app will display untranslated text."
    }
    Rectangle {
        objectName: "reportBox"
        Layout.topMargin: 16
        Layout.fillWidth: true
        implicitHeight: 120
        radius: 8
        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.08)

        ScrollView {
            id: scroller
            objectName: "reportScroller"
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            TextEdit {
                objectName: "report"
                width: scroller.availableWidth
                text: AppErrorInfo.collectFor(dialog.error, dialog)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                font.pixelSize: 11
                color: AppTheme.colorOnSurface
                selectionColor: AppTheme.primary
                selectedTextColor: AppTheme.colorOnPrimary
            }
        }
    }
    TextEdit {
        objectName: "contact"
        Layout.topMargin: 8
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: TextEdit.Wrap
        text: "Contact the developer: " + dialog.supportAddress
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        font: AppTheme.bodySmall
        color: AppTheme.colorOnSurfaceVariant
        selectionColor: AppTheme.primary
        selectedTextColor: AppTheme.colorOnPrimary
    }
}
