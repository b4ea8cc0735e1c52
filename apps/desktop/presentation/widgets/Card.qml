import QtQuick
import Norvane.Foundation

// A raised surface with rounded corners and a soft shadow; children go inside.
Item {
    id: card

    default property alias content: inner.data
    property real radius: 16

    NrvShadow {
        anchors.fill: parent
        radius: card.radius
        elevation: 3
        strength: AppTheme.isDark ? 0.25 : 0.06
    }
    Rectangle {
        id: inner
        anchors.fill: parent
        radius: card.radius
        color: AppTheme.surface
    }
}
