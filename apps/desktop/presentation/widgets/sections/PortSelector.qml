import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Norvane.Foundation
import Norvane.Desktop

// The listening port: typed into a digits-only field or picked from a
// dropdown of suggestions that narrows while typing. A port is applied when
// an item is picked, on Enter, on a click anywhere outside the field, or when
// Tab moves on; invalid input is put back. The window losing the focus to
// another one is no such end: the edit simply waits for the user's return.
Item {
    id: selector

    property int port: 8081
    property bool isEnabled: true
    required property ServerBloc serverBloc
    required property SettingsBloc settingsBloc

    readonly property var suggestedPorts: [8081, 8080, 9090, 3000, 5000, 8000, 8888, 10000]
    // The ports the dropdown lists, at most 4.
    property var offeredPorts: suggestedPorts.slice(0, 4)
    readonly property alias dropdownOpen: dropdown.visible
    readonly property alias dropdown: dropdown
    readonly property alias field: field

    implicitHeight: column.implicitHeight

    // A new port from the state replaces whatever is in the field.
    onPortChanged: field.text = String(port)
    Component.onDestruction: _closeOverlay()

    function _filterPorts(text) {
        if (text === "") {
            offeredPorts = suggestedPorts.slice(0, 4);
            return;
        }
        const ports = suggestedPorts.filter(p => String(p).indexOf(text) >= 0).slice(0, 4);
        const n = /^[0-9]+$/.test(text) ? parseInt(text, 10) : NaN;
        if (n >= 1 && n <= 65535 && ports.indexOf(n) < 0) {
            ports.unshift(n);
            ports.length = Math.min(ports.length, 4);
        }
        offeredPorts = ports;
    }

    function _onFocusChange(hasFocus) {
        if (field.focusReason === Qt.ActiveWindowFocusReason || field.focusReason === Qt.PopupFocusReason) return;
        if (hasFocus) {
            _filterPorts(field.text);
            _showOverlay();
        } else {
            _closeOverlay();
            // Disabled under the user's hands (the server began to start or
            // stop): a half-typed port is dropped, not applied.
            if (field.enabled) _validateAndSubmit();
            else field.text = String(port);
        }
    }

    function _showOverlay() {
        if (!dropdown.visible) dropdown.open();
    }

    function _closeOverlay() {
        if (dropdown.visible) dropdown.close();
    }

    // Ends the edit: losing the focus closes the dropdown and validates.
    function _leaveField() {
        field.focus = false;
    }

    function _selectPort(p) {
        field.text = String(p);
        field.lastText = field.text;
        // The state takes p at once, so the validation that follows finds
        // nothing more to send.
        _changePort(p);
        _leaveField();
    }

    function _changePort(p) {
        settingsBloc.changePort(p);
        serverBloc.setPort(p);
    }

    function _validateAndSubmit() {
        const text = field.text.trim();
        const n = /^[0-9]+$/.test(text) ? parseInt(text, 10) : NaN;
        if (n >= 1 && n <= 65535) {
            if (n !== port) _changePort(n);
        } else {
            field.text = String(port);
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 2

        Text {
            objectName: "label"
            Layout.fillWidth: true
            text: qsTrId("info.port") + " (" + qsTrId("port.range") + ")"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
            font.weight: Font.DemiBold
            font.letterSpacing: 0.3
            color: AppTheme.colorOnSurfaceVariant
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            NrvIcon {
                path: Icons.tag
                size: 22
                color: AppTheme.primary
            }
            TextField {
                id: field
                objectName: "portField"

                // The text before the last edit, to refuse growth past 5 digits.
                property string lastText: text

                Layout.fillWidth: true
                text: String(selector.port)
                enabled: selector.isEnabled
                placeholderText: qsTrId("port.hint")
                placeholderTextColor: AppTheme.colorOnSurfaceVariant
                inputMethodHints: Qt.ImhDigitsOnly
                font.pixelSize: 16
                font.weight: Font.Medium
                color: AppTheme.colorOnSurface
                selectionColor: AppTheme.primary
                selectedTextColor: AppTheme.colorOnPrimary
                opacity: enabled ? 1 : 0.6
                padding: 0
                leftPadding: 0
                rightPadding: 0
                topPadding: 0
                bottomPadding: 0
                background: null

                onActiveFocusChanged: selector._onFocusChange(activeFocus)
                onAccepted: selector._leaveField()
                onTextEdited: {
                    // Digits only; a field already holding 5 digits refuses more,
                    // longer input is cut to 5.
                    let digits = text.replace(/[^0-9]/g, "");
                    if (digits.length > 5) digits = lastText.length >= 5 ? lastText : digits.slice(0, 5);
                    if (digits !== text) {
                        const cursor = Math.min(cursorPosition - (text.length - digits.length), digits.length);
                        text = digits;
                        cursorPosition = Math.max(0, cursor);
                    }
                    lastText = text;
                    selector._filterPorts(text);
                }
            }
            NrvIcon {
                path: Icons.chevronDown
                size: 20
                color: AppTheme.colorOnSurfaceVariant
            }
        }
    }

    Popup {
        id: dropdown
        objectName: "portDropdown"
        x: 0
        y: selector.height + 4
        width: selector.width
        padding: 0
        focus: false
        modal: false
        // A press anywhere but on the selector or the dropdown ends the edit;
        // the press still reaches what it was aimed at.
        closePolicy: Popup.CloseOnPressOutsideParent
        onClosed: selector._leaveField()

        background: Item {
            NrvShadow {
                anchors.fill: parent
                radius: 16
                elevation: 4
                strength: AppTheme.isDark ? 0.3 : 0.10
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: AppTheme.surface
            }
        }

        contentItem: Column {
            Repeater {
                model: selector.offeredPorts
                delegate: Item {
                    id: item
                    required property int modelData
                    required property int index
                    readonly property bool current: modelData === selector.port
                    readonly property bool first: index === 0
                    readonly property bool last: index === selector.offeredPorts.length - 1

                    objectName: "portItem" + modelData
                    width: dropdown.width
                    height: 44

                    // Highlight and click feedback in the dropdown's shape: the
                    // first item's top corners and the last one's bottom corners
                    // are round (top only when one item is both).
                    Item {
                        anchors.fill: parent
                        opacity: item.current || itemArea.pressed || itemArea.containsMouse ? 1 : 0
                        // Opaque, so that the two shapes do not darken where they overlap.
                        readonly property color fill: Qt.tint(AppTheme.surface,
                            Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b,
                                    itemArea.pressed ? 0.24 : item.current ? 0.16 : 0.08))
                        Rectangle {
                            anchors.fill: parent
                            radius: item.first || item.last ? 16 : 0
                            color: parent.fill
                        }
                        Rectangle {
                            // Squares off the corners that stay straight.
                            visible: item.first || item.last
                            width: parent.width
                            height: parent.height / 2
                            y: item.first ? parent.height / 2 : 0
                            color: parent.fill
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        text: String(item.modelData)
                        font.pixelSize: 15
                        font.weight: item.current ? Font.DemiBold : Font.Medium
                        color: AppTheme.colorOnSurface
                    }
                    MouseArea {
                        id: itemArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: selector._selectPort(item.modelData)
                    }
                }
            }
            Text {
                objectName: "dropdownHint"
                visible: selector.offeredPorts.length === 0
                width: dropdown.width
                height: 44
                leftPadding: 16
                verticalAlignment: Text.AlignVCenter
                text: qsTrId("port.hint")
                font.pixelSize: 14
                color: AppTheme.colorOnSurfaceVariant
            }
        }
    }
}
