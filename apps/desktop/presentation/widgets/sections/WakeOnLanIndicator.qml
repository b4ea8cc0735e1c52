import QtQuick
import QtQuick.Controls.Basic
import Norvane.Foundation
import Norvane.Desktop

// A small "WoL" badge beside the MAC address: whether the network card wakes
// the PC on the phone's magic packet. Its tooltip explains the state and,
// when it is off, gives the command that switches it on; a click then copies
// that command.
Rectangle {
    id: badge

    // The state is "" when the setting is not known.
    property wakeOnLanView wakeOnLan
    // Keeps the tooltip open (for pictures of it).
    property bool tooltipShown: false

    signal noticeRequested(string text)

    readonly property bool hovered: hover.hovered
    readonly property string wolState: wakeOnLan.state
    readonly property string command: wolState !== "" ? "sudo ethtool -s " + wakeOnLan.interfaceName + " wol g" : ""
    readonly property color stateColor: wolState === "on" ? "#4CAF50"
                                        : wolState === "off" ? "#FFA726" : AppTheme.colorOnSurfaceVariant
    readonly property string tooltipText: {
        switch (wolState) {
        case "on": return qsTrId("wol.on");
        case "off": return qsTrId("wol.off") + "\n" + command + "\n" + qsTrId("wol.offLasting");
        default: return qsTrId("wol.unsupported");
        }
    }

    visible: wolState !== ""
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 18
    radius: 9
    color: Qt.rgba(stateColor.r, stateColor.g, stateColor.b, 0.12)
    border.width: 1
    border.color: stateColor
    opacity: wolState === "unsupported" ? 0.7 : 1

    Text {
        id: label
        objectName: "wolLabel"
        anchors.centerIn: parent
        text: "WoL"
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.strikeout: badge.wolState === "unsupported"
        color: badge.stateColor
    }

    // Shown after a short rest of the pointer, as tooltips are.
    property bool tipWanted: false
    onHoveredChanged: {
        tipWanted = false;
        if (hovered) hoverRest.restart(); else hoverRest.stop();
    }
    Timer {
        id: hoverRest
        interval: 300
        onTriggered: badge.tipWanted = true
    }

    HoverHandler {
        id: hover
        cursorShape: badge.wolState === "off" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: badge.wolState === "off"
        onTapped: {
            Clipboard.setText(badge.command);
            badge.noticeRequested(qsTrId("info.copiedToClipboard").split("{label}").join(badge.command));
        }
    }

    ToolTip {
        id: tip
        objectName: "wolTooltip"
        visible: badge.tipWanted || badge.tooltipShown
        text: badge.tooltipText
        // Above the badge, its right edge on the badge's, as wide as the
        // text needs up to a readable measure.
        width: Math.min(340, Math.max(introWidth.advanceWidth, commandWidth.advanceWidth, lastingWidth.advanceWidth)
                                 + leftPadding + rightPadding + 2)
        x: badge.width - width
        y: -height - 6
        padding: 10

        TextMetrics { id: introWidth; font: AppTheme.bodySmall; text: intro.text }
        TextMetrics { id: commandWidth; font: commandText.font; text: commandText.visible ? commandText.text : "" }
        TextMetrics { id: lastingWidth; font: AppTheme.bodySmall; text: lasting.visible ? lasting.text : "" }

        contentItem: Column {
            spacing: 4
            Text {
                id: intro
                width: parent.width
                text: badge.wolState === "off" ? qsTrId("wol.off") : tip.text
                wrapMode: Text.Wrap
                font: AppTheme.bodySmall
                color: AppTheme.colorOnSurface
            }
            Text {
                id: commandText
                objectName: "wolCommand"
                visible: badge.wolState === "off"
                width: parent.width
                text: badge.command
                wrapMode: Text.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: AppTheme.primary
            }
            Text {
                id: lasting
                visible: badge.wolState === "off"
                width: parent.width
                text: qsTrId("wol.offLasting")
                wrapMode: Text.Wrap
                font: AppTheme.bodySmall
                color: AppTheme.colorOnSurfaceVariant
            }
        }
        background: Rectangle {
            radius: 8
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.outline
        }
    }
}
