import QtQuick
import QtQuick.Templates as T
import Norvane.Foundation

// An on/off switch drawn like the settings popup's other one.
T.Switch {
    id: control
    implicitWidth: 44
    implicitHeight: 24
    indicator: Rectangle {
        anchors.fill: parent
        radius: 12
        color: control.checked ? AppTheme.primary : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: AppTheme.outline
        Rectangle {
            width: control.checked ? 16 : 12
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 6
            color: control.checked ? AppTheme.surface : AppTheme.outline
            Behavior on x { NumberAnimation { duration: 150 } }
        }
    }
}
