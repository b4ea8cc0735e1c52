import QtQuick
import Norvane.Foundation

// A short message at the bottom of the page that goes away by itself.
Rectangle {
    id: notice

    property int duration: 2000

    function show(message) {
        label.text = message;
        visible = true;
        hideTimer.restart();
    }

    visible: false
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    anchors.horizontalCenter: parent.horizontalCenter
    width: Math.min(label.implicitWidth + 48, parent.width - 32)
    height: label.implicitHeight + 24
    radius: 8
    color: AppTheme.isDark ? "#EAEAEA" : "#323232"
    z: 100

    Text {
        id: label
        objectName: "noticeText"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font: AppTheme.bodyMedium
        color: AppTheme.isDark ? "#1E1E1E" : "#FFFFFF"
    }

    Timer {
        id: hideTimer
        interval: notice.duration
        onTriggered: notice.visible = false
    }
}
