import QtQuick

// The seventeen further colour roles each theme carries for the library's own
// widgets (AppTheme.extensionColor blends them while the theme animates). This
// application's views do not read them.
QtObject {
    property bool dark: false

    // The library's named colours (not roles of their own).
    readonly property color backgroundWarmWhite: Qt.rgba(1, 1, 1, 0.9)
    readonly property color backgroundWarmBlack: Qt.rgba(0x1A / 255, 0x1A / 255, 0x1A / 255, 0.9)

    readonly property color background: dark ? backgroundWarmBlack : backgroundWarmWhite
    readonly property color cardBackground: dark ? "#303030" : "#FFFFFD"
    readonly property color cardBorder: dark ? "#444444" : "#E0E0E0"
    readonly property color accent: dark ? "#B2833D" : "#DCA24C"
    readonly property color accentSoft: dark ? "#4A3A22" : "#FBEFD9"
    readonly property color textPrimary: dark ? "#EAEAEA" : "#1E1E1E"
    readonly property color textSecondary: dark ? "#ABABAB" : "#6B6B6B"
    readonly property color textDisabled: dark ? "#6E6E6E" : "#A8A8A8"
    readonly property color success: dark ? "#66BB6A" : "#4CAF50"
    readonly property color warning: dark ? "#FFB74D" : "#FFA726"
    readonly property color danger: dark ? "#EF5350" : "#E53935"
    readonly property color info: dark ? "#64B5F6" : "#1E88E5"
    readonly property color divider: dark ? "#444444" : "#E0E0E0"
    readonly property color hover: dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
    readonly property color pressed: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08)
    readonly property color shadow: dark ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(0, 0, 0, 0.12)
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.32)
}
