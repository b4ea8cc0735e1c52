import QtQuick
import QtQuick.Templates as T
import Norvane.Foundation

// The filled main button. `text` is a translation key. The button reacts only
// when `isEnabled` and not `isLoading`; while inert it keeps its own colours
// (dimmed only when not enabled) instead of the toolkit's grey.
T.Button {
    id: control

    property bool isEnabled: true
    property bool isLoading: false
    property real radius: AppTheme.buttonRadius

    readonly property color backgroundColor: isEnabled ? AppTheme.primary
        : Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.5)
    readonly property color foregroundColor: isEnabled ? AppTheme.colorOnPrimary
        : Qt.rgba(AppTheme.colorOnPrimary.r, AppTheme.colorOnPrimary.g, AppTheme.colorOnPrimary.b, 0.7)

    enabled: isEnabled && !isLoading
    focusPolicy: Qt.StrongFocus
    leftPadding: AppTheme.buttonHorizontalPadding
    rightPadding: AppTheme.buttonHorizontalPadding
    topPadding: AppTheme.buttonVerticalPadding
    bottomPadding: AppTheme.buttonVerticalPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(implicitContentHeight, 28) + topPadding + bottomPadding
    font: AppTheme.titleLarge

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Text {
            id: label
            objectName: "label"
            anchors.fill: parent
            visible: !control.isLoading
            text: qsTrId(control.text)
            font: control.font
            color: control.foregroundColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        NrvSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: control.isLoading
            color: control.foregroundColor
            strokeWidth: 2.5
        }
    }

    background: Item {
        implicitHeight: 48
        NrvShadow {
            anchors.fill: parent
            radius: control.radius
            elevation: control.isEnabled ? 2 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: control.radius
            color: control.backgroundColor
        }
        Rectangle {
            // Pressed and hover feedback.
            anchors.fill: parent
            radius: control.radius
            color: control.foregroundColor
            opacity: control.down ? 0.16 : control.hovered ? 0.08 : 0
        }
    }
}
