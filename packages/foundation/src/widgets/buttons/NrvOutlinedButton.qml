import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation

// A button with a primary outline, a leading icon and a translated label.
T.Button {
    id: control

    // Path data of the leading icon (see NrvIcon).
    property string iconPath
    property real iconSize: 18
    property real radius: AppTheme.buttonRadius
    property bool fullWidth: true

    Layout.fillWidth: fullWidth
    focusPolicy: Qt.StrongFocus
    leftPadding: 24
    rightPadding: 24
    topPadding: 12
    bottomPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font: AppTheme.titleMedium

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8
            NrvIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconPath !== ""
                path: control.iconPath
                size: control.iconSize
                color: AppTheme.primary
            }
            Text {
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.parent.width - (control.iconPath !== "" ? control.iconSize + 8 : 0))
                text: qsTrId(control.text)
                font: control.font
                color: AppTheme.primary
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        radius: control.radius
        border.width: 2
        border.color: AppTheme.primary
        color: control.down ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.16)
             : control.hovered ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.06)
             : "transparent"
    }
}
