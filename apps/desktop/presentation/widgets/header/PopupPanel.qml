import QtQuick
import Norvane.Foundation

// The floating panel of a header popup: surface colour, round corners, a
// soft shadow; it swallows clicks so that they do not reach the barrier.
Item {
    id: panel

    default property alias content: inner.data
    property real padding: 12

    implicitHeight: inner.childrenRect.height + 2 * padding

    NrvShadow {
        anchors.fill: parent
        radius: 16
        elevation: 4
        strength: AppTheme.isDark ? 0.3 : 0.10
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: AppTheme.surface
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }
    Item {
        id: inner
        x: panel.padding
        y: panel.padding
        width: panel.width - 2 * panel.padding
    }
}
