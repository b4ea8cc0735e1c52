pragma Singleton
import QtQuick

// Path data of the application's line icons, on NrvIcon's 24 × 24 grid.
QtObject {
    readonly property string power: "M12 3V11 M8 6.07A8 8 0 1 0 16 6.07"
    readonly property string server: "M4 4h16v6H4z M4 14h16v6H4z M7.5 7h.01 M7.5 17h.01 M11 7h6 M11 17h6"
    readonly property string fingerprint: "M3.5 10A9 9 0 0 1 20.5 10 M6 19V12A6 6 0 0 1 18 12V16 M9 20V12A3 3 0 0 1 15 12V19 M12 12V21"
    // A padlock over a globe.
    readonly property string vpnLock: "M16 14A7 7 0 1 1 2 14A7 7 0 1 1 16 14 M2 14h14 M9 7c-2.5 2-2.5 12 0 14 M9 7c2.5 2 2.5 12 0 14 "
                                      + "M16 7h6v5h-6z M17.5 7V5.5a1.5 1.5 0 0 1 3 0V7"
    readonly property string copy: "M9 9h11v11H9z M15 9V4H4v11h5"
    readonly property string tag: "M4 9h16 M4 15h16 M10 3L8 21 M16 3L14 21"
    readonly property string chevronDown: "M6 9l6 6 6-6"
    readonly property string deleteOutline: "M4 7h16 M10 11v6 M14 11v6 M6 7l1 13h10l1-13 M9 7V4h6v3"
}
