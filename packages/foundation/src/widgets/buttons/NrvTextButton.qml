import QtQuick
import QtQuick.Templates as T
import Norvane.Foundation

// A borderless button with a translated label.
T.Button {
    id: control

    property real radius: AppTheme.buttonRadius

    focusPolicy: Qt.StrongFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font: AppTheme.bodyMedium

    contentItem: Text {
        objectName: "label"
        text: qsTrId(control.text)
        font: control.font
        color: AppTheme.colorOnSurfaceVariant
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: control.radius
        color: AppTheme.colorOnSurfaceVariant
        opacity: control.down ? 0.14 : control.hovered ? 0.07 : 0
    }
}
