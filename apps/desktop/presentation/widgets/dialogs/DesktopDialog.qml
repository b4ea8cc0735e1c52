import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation

// The frame every dialog shares: a primary-coloured bar, an icon in a tinted
// circle, a title, the dialog's own content and one or two buttons. Labels
// come translated. Each button runs its action and closes the dialog with
// the action's result; `finished` tells the caller.
T.Popup {
    id: dialog

    property string iconPath
    property string title
    property string primaryLabel
    property var primaryAction: function () { return undefined; }
    // No secondary button when empty.
    property string secondaryLabel
    property var secondaryAction: function () { return undefined; }
    // Whether a click outside (or Escape) closes the dialog, with no result.
    property bool dismissible: true
    default property alias content: contentColumn.data

    signal finished(var result)

    property bool _finished: false

    function finish(result) {
        if (_finished) return;
        _finished = true;
        close();
        finished(result);
    }

    // Called through a parameter: the actions are properties that hold functions.
    function _finishWith(action) {
        finish(action());
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: dismissible ? T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape : T.Popup.NoAutoClose
    padding: 0
    width: Math.max(300, Math.min(420, implicitContentWidth))
    implicitHeight: implicitContentHeight
    onClosed: finish(undefined)

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.4)
    }

    background: Item {
        NrvShadow {
            anchors.fill: parent
            radius: 16
            elevation: 6
            strength: AppTheme.isDark ? 0.3 : 0.12
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: AppTheme.surface
        }
        // The bar across the top edge, its corners following the frame's.
        Item {
            width: parent.width
            height: 8
            clip: true
            Rectangle {
                width: parent.width
                height: 32
                radius: 16
                color: AppTheme.primary
            }
        }
    }

    contentItem: Item {
        // The natural width: the widest of title, content and buttons side by side.
        implicitWidth: Math.max(titleText.implicitWidth, contentColumn.implicitWidth,
                                primary.implicitWidth + (secondary.visible ? 12 + secondary.implicitWidth : 0)) + 48
        implicitHeight: column.implicitHeight + 8 + 48

        ColumnLayout {
            id: column
            x: 24
            y: 8 + 24
            width: parent.width - 48
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 64
                implicitHeight: 64
                radius: 32
                color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
                NrvIcon {
                    anchors.centerIn: parent
                    path: dialog.iconPath
                    size: 32
                    color: AppTheme.primary
                }
            }
            Text {
                id: titleText
                objectName: "dialogTitle"
                Layout.topMargin: 16
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.title
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.titleLarge.pixelSize
                font.weight: 700
                color: AppTheme.colorOnSurface
            }
            ColumnLayout {
                id: contentColumn
                Layout.topMargin: 8
                Layout.fillWidth: true
                spacing: 0
            }
            Item {
                id: buttons
                objectName: "dialogButtons"
                // Side by side and centred when both fit, else the second
                // under the first.
                readonly property real rowWidth: primary.implicitWidth
                    + (secondary.visible ? 12 + secondary.implicitWidth : 0)
                readonly property bool oneLine: rowWidth <= width
                Layout.topMargin: 24
                Layout.fillWidth: true
                implicitHeight: oneLine ? Math.max(primary.height, secondary.visible ? secondary.height : 0)
                                        : primary.height + 8 + secondary.height

                T.Button {
                    id: primary
                    objectName: "primaryButton"
                    width: Math.min(implicitWidth, buttons.width)
                    x: buttons.oneLine ? (buttons.width - buttons.rowWidth) / 2 : (buttons.width - width) / 2
                    leftPadding: 24
                    rightPadding: 24
                    topPadding: 12
                    bottomPadding: 12
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    text: dialog.primaryLabel
                    font: AppTheme.titleMedium
                    contentItem: Text {
                        text: primary.text
                        font: primary.font
                        color: AppTheme.colorOnPrimary
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                    }
                    background: Item {
                        NrvShadow {
                            anchors.fill: parent
                            radius: 12
                            elevation: 2
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: primary.down ? Qt.darker(AppTheme.primary, 1.1) : AppTheme.primary
                        }
                    }
                    onClicked: dialog._finishWith(dialog.primaryAction)
                }
                T.Button {
                    id: secondary
                    objectName: "secondaryButton"
                    visible: dialog.secondaryLabel !== ""
                    width: Math.min(implicitWidth, buttons.width)
                    x: buttons.oneLine ? primary.x + primary.width + 12 : (buttons.width - width) / 2
                    y: buttons.oneLine ? (primary.height - height) / 2 : primary.height + 8
                    leftPadding: 24
                    rightPadding: 24
                    topPadding: 12
                    bottomPadding: 12
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    text: dialog.secondaryLabel
                    font: AppTheme.bodyMedium
                    contentItem: Text {
                        text: secondary.text
                        font: secondary.font
                        color: AppTheme.colorOnSurfaceVariant
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        radius: 12
                        color: AppTheme.colorOnSurfaceVariant
                        opacity: secondary.down ? 0.14 : secondary.hovered ? 0.07 : 0
                    }
                    onClicked: dialog._finishWith(dialog.secondaryAction)
                }
            }
        }
    }
}
