import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane.Foundation
import Norvane.Desktop

// The trusted phones (name editable, remove) and the phones seen lately
// that can be trusted before they are ever refused.
DesktopDialog {
    id: dialog

    property var trust

    iconPath: Icons.shield
    title: qsTrId("trust.title")
    primaryLabel: qsTrId("trust.done")

    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: 340
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: qsTrId("trust.onlyTrusted")
                wrapMode: Text.Wrap
                font: AppTheme.bodyMedium
                color: AppTheme.colorOnSurface
            }
            TrustSwitch {
                id: onlySwitch
                objectName: "onlyTrustedSwitch"
                checked: dialog.trust.onlyTrusted
                onToggled: {
                    dialog.trust.setOnlyTrusted(checked);
                    // The user's toggle replaced the binding; show what was saved.
                    checked = Qt.binding(() => dialog.trust.onlyTrusted);
                }
            }
        }
        DialogText {
            text: qsTrId("trust.explanation")
            font: AppTheme.bodySmall
        }
        Text {
            objectName: "listUnreadable"
            Layout.fillWidth: true
            visible: dialog.trust.listUnreadable
            text: qsTrId("trust.listUnreadable")
            wrapMode: Text.Wrap
            font: AppTheme.bodySmall
            color: AppTheme.error
        }
        Text {
            objectName: "noTrustedPhones"
            visible: dialog.trust.phones.length === 0
            Layout.fillWidth: true
            text: qsTrId("trust.empty")
            wrapMode: Text.Wrap
            font: AppTheme.bodyMedium
            color: AppTheme.colorOnSurfaceVariant
        }
        ListView {
            id: phoneList
            objectName: "trustedPhoneList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 150)
            visible: count > 0
            clip: true
            spacing: 6
            model: dialog.trust.phones
            delegate: RowLayout {
                id: phoneRow
                required property var modelData
                required property int index
                width: ListView.view.width
                spacing: 8
                NrvIcon {
                    path: Icons.phone
                    size: 18
                    color: AppTheme.colorOnSurfaceVariant
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    T.TextField {
                        objectName: "phoneName" + phoneRow.index
                        Layout.fillWidth: true
                        text: phoneRow.modelData.name
                        placeholderText: qsTrId("trust.namePlaceholder")
                        placeholderTextColor: AppTheme.colorOnSurfaceVariant
                        font: AppTheme.bodyMedium
                        color: AppTheme.colorOnSurface
                        selectByMouse: true
                        maximumLength: 60
                        padding: 4
                        // The template sizes itself to nothing.
                        implicitWidth: contentWidth + leftPadding + rightPadding
                        implicitHeight: contentHeight + topPadding + bottomPadding
                        // The template draws no placeholder.
                        Text {
                            x: parent.leftPadding
                            y: parent.topPadding
                            visible: parent.text === "" && !parent.activeFocus
                            text: parent.placeholderText
                            font: parent.font
                            color: parent.placeholderTextColor
                        }
                        background: Rectangle {
                            radius: 4
                            color: "transparent"
                            border.width: parent.activeFocus ? 1.5 : 1
                            border.color: parent.activeFocus ? AppTheme.primary : AppTheme.divider
                        }
                        // Return and the loss of focus both finish an edit: one rename.
                        property string committed: phoneRow.modelData.name
                        onEditingFinished: {
                            if (text === committed) return;
                            committed = text;
                            dialog.trust.rename(phoneRow.index, text);
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: phoneRow.modelData.mac !== ""
                              ? phoneRow.modelData.address + "  ·  " + phoneRow.modelData.mac
                              : phoneRow.modelData.address
                        elide: Text.ElideRight
                        font: AppTheme.bodySmall
                        color: AppTheme.colorOnSurfaceVariant
                    }
                }
                T.AbstractButton {
                    id: removeButton
                    objectName: "removePhone" + phoneRow.index
                    implicitWidth: 32
                    implicitHeight: 32
                    hoverEnabled: true
                    onClicked: dialog.trust.remove(phoneRow.index)
                    T.ToolTip.visible: hovered
                    T.ToolTip.text: qsTrId("trust.remove")
                    background: Rectangle {
                        radius: 16
                        color: Qt.rgba(AppTheme.error.r, AppTheme.error.g, AppTheme.error.b,
                                       removeButton.hovered ? 0.12 : 0)
                    }
                    contentItem: Item {
                        NrvIcon {
                            anchors.centerIn: parent
                            path: Icons.deleteOutline
                            size: 18
                            color: AppTheme.error
                        }
                    }
                }
            }
        }

        Text {
            visible: dialog.trust.seen.length > 0
            Layout.topMargin: 6
            Layout.fillWidth: true
            text: qsTrId("trust.seen")
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppTheme.colorOnSurfaceVariant
        }
        Repeater {
            model: dialog.trust.seen
            delegate: RowLayout {
                id: seenRow
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 8
                NrvIcon {
                    path: Icons.phone
                    size: 18
                    color: AppTheme.colorOnSurfaceVariant
                }
                Text {
                    Layout.fillWidth: true
                    text: seenRow.modelData.address
                    elide: Text.ElideRight
                    font: AppTheme.bodyMedium
                    color: AppTheme.colorOnSurface
                }
                TrustButton {
                    objectName: "trustSeen" + seenRow.index
                    text: qsTrId("trust.trust")
                    onClicked: dialog.trust.trust(seenRow.modelData.address, seenRow.modelData.mac)
                }
            }
        }
        Text {
            objectName: "trustError"
            Layout.fillWidth: true
            visible: dialog.trust.error !== ""
            text: qsTrId("trust.saveFailed").split("{error}").join(dialog.trust.error)
            wrapMode: Text.Wrap
            font: AppTheme.bodySmall
            color: AppTheme.error
        }
    }
}
