import QtQuick
import QtQuick.Layouts
import Norvane.Foundation
import Norvane.Desktop

// A label over an icon and a selectable value, with an optional copy icon.
ColumnLayout {
    id: row

    property string iconPath
    property string label
    property string value
    property bool copyable: false
    // Shown between the value and the copy icon, when set.
    property Component accessory: null

    // Asks the page to show a transient notice.
    signal noticeRequested(string text)

    readonly property string displayedValue: value === "" ? "-" : value

    spacing: 4

    function _copyToClipboard() {
        Clipboard.setText(displayedValue);
        noticeRequested(qsTrId("info.copiedToClipboard").split("{label}").join(label));
    }

    Text {
        objectName: "label"
        Layout.fillWidth: true
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 0.3
        color: AppTheme.colorOnSurfaceVariant
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        NrvIcon {
            path: row.iconPath
            size: 22
            color: AppTheme.primary
        }
        TextEdit {
            objectName: "value"
            Layout.fillWidth: true
            text: row.displayedValue
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: AppTheme.bodyLarge
            color: AppTheme.colorOnSurface
            selectionColor: AppTheme.primary
            selectedTextColor: AppTheme.colorOnPrimary
        }
        Loader {
            objectName: "accessory"
            active: row.accessory !== null
            visible: active
            sourceComponent: row.accessory
        }
        NrvIcon {
            objectName: "copyIcon"
            visible: row.copyable && row.value !== ""
            path: Icons.copy
            size: 18
            color: copyArea.containsMouse ? AppTheme.primary : AppTheme.colorOnSurfaceVariant

            MouseArea {
                id: copyArea
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row._copyToClipboard()
            }
        }
    }
}
