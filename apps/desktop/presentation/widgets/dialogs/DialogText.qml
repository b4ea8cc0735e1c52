import QtQuick
import QtQuick.Layouts
import Norvane.Foundation

// A centred paragraph of a dialog, in the secondary text colour.
Text {
    Layout.fillWidth: true
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    font: AppTheme.bodyMedium
    color: AppTheme.colorOnSurfaceVariant
}
