import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// The bar at the top of the page.
Rectangle {
    implicitHeight: 64
    color: AppTheme.surface

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.divider
    }
}
