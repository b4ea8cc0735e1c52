import QtQuick
import Norvane.Foundation
import Norvane.Desktop
import "../server_status.js" as ServerStatus

// The power symbol in a circle of the status colour. While the server runs a
// ring grows out of the circle and fades, once every 1.5 s.
Item {
    id: indicator

    property string status: "stopped"

    readonly property color statusColor: ServerStatus.getColor(status)
    readonly property bool running: status === "running"
    // The pulse's eased value, 0 to 1.
    property real pulse: 0

    implicitWidth: 120
    implicitHeight: 120

    onStatusChanged: _updateAnimation()
    Component.onCompleted: _updateAnimation()

    function _updateAnimation() {
        // Reads the status itself: the `running` binding may not have caught up
        // when the status's change handler runs.
        if (status === "running") {
            if (!pulseController.running) pulseController.start();
        } else {
            pulseController.stop();
            pulse = 0;
        }
    }

    NumberAnimation {
        id: pulseController
        target: indicator
        property: "pulse"
        from: 0
        to: 1
        duration: 1500
        loops: Animation.Infinite
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        // Nothing animates while the window is hidden.
        paused: running && indicator.Window.visibility === Window.Hidden
    }

    Rectangle {
        id: pulseRing
        objectName: "pulseRing"
        visible: indicator.running
        anchors.centerIn: parent
        width: 100 + 20 * indicator.pulse
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: indicator.statusColor
        opacity: (1 - indicator.pulse) * 0.5
    }

    // The glow behind the circle: fading outlines of the status colour.
    Item {
        id: glow
        anchors.centerIn: parent
        // Room for the outermost outline, which a layer would otherwise cut.
        width: 130
        height: 130
        opacity: indicator.running ? 1 : 0
        visible: opacity > 0
        // Drawn once into a texture: the pulse repaints this area every frame.
        layer.enabled: true
        Behavior on opacity { NumberAnimation { duration: 300 } }
        Repeater {
            model: 6
            Rectangle {
                readonly property real spread: 2 + index * 2
                anchors.centerIn: parent
                width: 100 + 2 * spread
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(indicator.statusColor.r, indicator.statusColor.g, indicator.statusColor.b,
                                      0.3 * (1 - index / 6))
            }
        }
    }

    Rectangle {
        id: circle
        anchors.centerIn: parent
        width: 100
        height: 100
        radius: 50
        color: AppTheme.surface
        layer.enabled: true
        border.width: 3
        border.color: indicator.statusColor
        Behavior on border.color { ColorAnimation { duration: 300 } }

        NrvIcon {
            objectName: "powerIcon"
            anchors.centerIn: parent
            path: Icons.power
            size: 44
            strokeWidth: 2.2
            color: indicator.statusColor
            opacity: ServerStatus.isBusy(indicator.status) ? 0.6 : 1.0
            Behavior on color { ColorAnimation { duration: 300 } }
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }
}
