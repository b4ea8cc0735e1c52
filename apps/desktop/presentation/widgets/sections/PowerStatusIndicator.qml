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
        pulseClock.elapsed = 0;
        pulse = 0;
        pulseClock.enabled = status === "running";
    }

    // The ease-out curve of the pulse (a cubic Bézier through (0.58, 1)):
    // fast at first, slowing towards 1.
    function _eased(progress) {
        let lo = 0, hi = 1;
        for (let i = 0; i < 16; ++i) {
            const s = (lo + hi) / 2;
            if (3 * (1 - s) * s * s * 0.58 + s * s * s < progress) lo = s; else hi = s;
        }
        const s = (lo + hi) / 2;
        return 3 * (1 - s) * s * s + s * s * s;
    }

    // Each frame redraws the ring, and the ring is a soft outline: a frame is
    // only worth drawing once it has grown by about half a pixel on each side
    // (or faded by as much). At 60 frames/s most frames would change it by
    // less, above all in the slow end of the curve, so the clock ticks often
    // but moves the pulse only in such steps, and always back to 0 at the end
    // of a period.
    Timer {
        id: pulseClock
        readonly property int period: 1500
        readonly property real step: 0.05
        property bool enabled: false
        property real elapsed: 0
        property double last: 0
        interval: 16
        repeat: true
        // Nothing animates while the window is hidden.
        running: enabled && indicator.Window.visibility !== Window.Hidden
        onRunningChanged: last = Date.now()
        onTriggered: {
            const now = Date.now();
            elapsed += now - last;
            last = now;
            const wrapped = elapsed >= period;
            elapsed %= period;
            const value = indicator._eased(elapsed / period);
            if (wrapped || value - indicator.pulse >= step) indicator.pulse = value;
        }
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
