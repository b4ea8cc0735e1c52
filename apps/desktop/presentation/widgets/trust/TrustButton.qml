import QtQuick
import QtQuick.Templates as T
import Norvane.Foundation

// A small tinted text button.
T.AbstractButton {
    id: button
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 32
    hoverEnabled: true
    background: Rectangle {
        radius: 16
        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b,
                       button.down ? 0.24 : button.hovered ? 0.18 : 0.12)
    }
    contentItem: Text {
        id: label
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: AppTheme.primary
    }
}
