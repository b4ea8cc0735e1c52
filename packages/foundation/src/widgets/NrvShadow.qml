import QtQuick

// A soft shadow for a rounded box: a few widening, fading outlines behind it.
// Drawn with plain rectangles so that it also renders without a GPU.
Item {
    id: shadow

    property real radius: 0
    property real elevation: 2
    property color color: "black"
    property real strength: 0.10

    visible: elevation > 0

    Repeater {
        model: 3
        Rectangle {
            readonly property real spread: (index + 1) * shadow.elevation / 2
            x: -spread
            y: -spread + shadow.elevation / 2
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.radius + spread
            color: "transparent"
            border.width: spread
            border.color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, shadow.strength / (index + 1))
        }
    }
}
