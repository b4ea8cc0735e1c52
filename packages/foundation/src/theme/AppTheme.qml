pragma Singleton
import QtQuick

// The application's colours and text styles. Views read the current values
// (AppTheme.primary, AppTheme.titleLarge, ...); they follow `mode` and blend
// from one theme into the other over 200 ms when it changes.
QtObject {
    id: theme

    // "system", "light" or "dark", as the settings store it.
    property string mode: "system"
    // The desktop's own brightness, read from its palette (the toolkit has no
    // colour-scheme query of its own in this version).
    readonly property bool systemDark: _palette.window.hslLightness < 0.5
    readonly property bool isDark: mode === "dark" || (mode === "system" && systemDark)

    // 0 is the light theme, 1 the dark one; in between while animating.
    property real _t: isDark ? 1 : 0
    Behavior on _t {
        NumberAnimation { duration: 200 }
    }

    // Typed here, where the blend reads them: the two themes are plain objects.
    readonly property AppThemeExtension _lightExtension: AppThemeExtension {}
    readonly property AppThemeExtension _darkExtension: AppThemeExtension { dark: true }

    readonly property QtObject lightTheme: QtObject {
        readonly property bool dark: false
        readonly property color primary: "#DCA24C"
        readonly property color colorOnPrimary: "#FFFFFF"
        readonly property color secondary: "#FFE08F"
        readonly property color colorOnSecondary: "#2E2E2E"
        readonly property color tertiary: "#F6F5F3"
        readonly property color colorOnTertiary: "#000000"
        readonly property color error: "#B00020"
        readonly property color colorOnError: "#FFFFFF"
        readonly property color surface: "#FFFFFD"
        readonly property color colorOnSurface: "#1E1E1E"
        readonly property color colorOnSurfaceVariant: "#6B6B6B"
        readonly property color outline: "#BDBDBD"
        readonly property color outlineVariant: "#E0E0E0"
        readonly property color windowBackground: "#F6F5F3"
        readonly property color topBarBackground: "#DCA24C"
        readonly property color topBarForeground: "#FFFFFF"
        // The toolkit's default card colour is the surface container, which
        // falls back to the surface colour.
        readonly property color card: "#FFFFFD"
        readonly property AppThemeExtension extension: theme._lightExtension
    }

    readonly property QtObject darkTheme: QtObject {
        readonly property bool dark: true
        readonly property color primary: "#B2833D"
        readonly property color colorOnPrimary: "#FFFFFF"
        readonly property color secondary: "#3A3A3A"
        readonly property color colorOnSecondary: "#E0E0E0"
        readonly property color tertiary: "#121212"
        readonly property color colorOnTertiary: "#E0E0E0"
        readonly property color error: "#CF6679"
        readonly property color colorOnError: "#2C2C2C"
        readonly property color surface: "#303030"
        readonly property color colorOnSurface: "#EAEAEA"
        readonly property color colorOnSurfaceVariant: "#ABABAB"
        readonly property color outline: "#555555"
        readonly property color outlineVariant: "#444444"
        readonly property color windowBackground: "#121212"
        readonly property color topBarBackground: "#303030"
        readonly property color topBarForeground: "#EAEAEA"
        readonly property color card: "#303030"
        readonly property AppThemeExtension extension: theme._darkExtension
    }

    function _blend(a, b) {
        const t = _t;
        if (t <= 0) return a;
        if (t >= 1) return b;
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
    }
    function _mix(role) {
        return _blend(lightTheme[role], darkTheme[role]);
    }
    function extensionColor(role) {
        return _blend(_lightExtension[role], _darkExtension[role]);
    }

    // The current colours. The on-… roles are named colorOn…: QML would take a
    // property named on… for a signal handler.
    readonly property color primary: _mix("primary")
    readonly property color colorOnPrimary: _mix("colorOnPrimary")
    readonly property color secondary: _mix("secondary")
    readonly property color colorOnSecondary: _mix("colorOnSecondary")
    readonly property color tertiary: _mix("tertiary")
    readonly property color colorOnTertiary: _mix("colorOnTertiary")
    readonly property color error: _mix("error")
    readonly property color colorOnError: _mix("colorOnError")
    readonly property color surface: _mix("surface")
    readonly property color colorOnSurface: _mix("colorOnSurface")
    readonly property color colorOnSurfaceVariant: _mix("colorOnSurfaceVariant")
    readonly property color outline: _mix("outline")
    readonly property color outlineVariant: _mix("outlineVariant")
    readonly property color windowBackground: _mix("windowBackground")
    readonly property color topBarBackground: _mix("topBarBackground")
    readonly property color topBarForeground: _mix("topBarForeground")
    readonly property color card: _mix("card")
    // Every surface-container shade is the surface colour.
    readonly property color surfaceContainer: surface
    readonly property color shadow: "#000000"
    // Thin divider lines between areas.
    readonly property color divider: outlineVariant

    // Text roles, the same in both themes. Font weights are on the 1-1000 scale.
    readonly property font headlineMedium: Qt.font({ pixelSize: 24, weight: 600, letterSpacing: 0.2 })
    readonly property font headlineSmall: Qt.font({ pixelSize: 22, weight: 600 })
    readonly property font titleLarge: Qt.font({ pixelSize: 22, weight: 600 })
    readonly property font titleMedium: Qt.font({ pixelSize: 18, weight: 600 })
    readonly property font titleSmall: Qt.font({ pixelSize: 14, weight: 700, letterSpacing: 0.5 })
    readonly property font bodyLarge: Qt.font({ pixelSize: 16, weight: 400 })
    readonly property font bodyMedium: Qt.font({ pixelSize: 15, weight: 400 })
    readonly property font bodySmall: Qt.font({ pixelSize: 12, weight: 400 })
    readonly property real bodySmallLineHeight: 1.3
    readonly property font labelLarge: Qt.font({ pixelSize: 16, weight: 600 })
    readonly property font labelMedium: Qt.font({ pixelSize: 13, weight: 500, letterSpacing: 0.3 })
    readonly property font labelSmall: Qt.font({ pixelSize: 10, weight: 600, letterSpacing: 0.5 })

    // Filled buttons: radius 12, padding 20 × 14.
    readonly property real buttonRadius: 12
    readonly property real buttonHorizontalPadding: 20
    readonly property real buttonVerticalPadding: 14

    property SystemPalette _palette: SystemPalette { colorGroup: SystemPalette.Active }
}
