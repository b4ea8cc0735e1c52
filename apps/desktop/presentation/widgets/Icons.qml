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
    readonly property string chevronRight: "M9 6l6 6-6 6"
    // A shield, for the firewall note.
    readonly property string shield: "M12 3l7 3v5c0 4.5-3 8-7 10-4-2-7-5.5-7-10V6z M12 8v5 M12 16h.01"

    // Header and popups.
    readonly property string palette: "M12 3a9 9 0 1 0 0 18c1.1 0 1.5-.8 1.5-1.5 0-.9-.8-1.2-.8-2.1 0-.8.7-1.4 1.5-1.4H16"
                                      + "a5 5 0 0 0 5-5c0-4.4-4-8-9-8z M7.5 11.5h.01 M10 7.5h.01 M14.5 7.5h.01 M17 11h.01"
    readonly property string sun: "M16 12A4 4 0 1 1 8 12A4 4 0 1 1 16 12 M12 2v2 M12 20v2 M4.9 4.9l1.4 1.4 "
                                  + "M17.7 17.7l1.4 1.4 M2 12h2 M20 12h2 M4.9 19.1l1.4-1.4 M17.7 6.3l1.4-1.4"
    readonly property string moon: "M20 14.5A8 8 0 0 1 9.5 4 8 8 0 1 0 20 14.5z"
    readonly property string globe: "M21 12A9 9 0 1 1 3 12A9 9 0 1 1 21 12 M3 12h18 M12 3c-3 3-3 15 0 18 M12 3c3 3 3 15 0 18"
    readonly property string launch: "M14 4h6v6 M20 4l-9 9 M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5"
    readonly property string update: "M20 12a8 8 0 0 1-14.3 4.9 M4 12A8 8 0 0 1 18.3 7.1 M18.5 3v4.5H14 M5.5 21v-4.5H10"
    readonly property string phone: "M7 2h10a1 1 0 0 1 1 1v18a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1z M11 18h2"
    readonly property string android: "M4.5 17a7.5 7.5 0 0 1 15 0z M8.5 10.6L7 8 M15.5 10.6L17 8 M9.5 13.8h.01 M14.5 13.8h.01"
    readonly property string apple: "M12 7.5c-1.5-1-4.5-1.2-6 1.3-1.8 3-.5 8 2 10.7 1 1 2 1 3 .4.7-.4 1.3-.4 2 0 1 .6 2 .6 3-.4 "
                                    + "1-1 2-2.8 2.5-4.3-1.5-.7-2.5-2.2-2.5-4 0-1.5.8-2.8 2-3.5-1.5-2-4.5-2.2-6-.2z "
                                    + "M12 7.5c0-2 1.3-3.7 3.3-4"

    // Dialogs.
    readonly property string info: "M21 12A9 9 0 1 1 3 12A9 9 0 1 1 21 12 M12 11v5 M12 8h.01"
    readonly property string warning: "M12 3L2 20h20z M12 10v4 M12 17h.01"
    readonly property string checkCircle: "M21 12A9 9 0 1 1 3 12A9 9 0 1 1 21 12 M8 12.5l2.5 2.5 5.5-5.5"
    readonly property string cloudOff: "M7 19h10a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.2 9.6 4.7 4.7 0 0 0 7 19z M3 3l18 18"
    readonly property string systemUpdate: "M7 2h10a1 1 0 0 1 1 1v18a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1z "
                                           + "M12 7v8 M9 12l3 3 3-3"
    readonly property string translate: "M3 5h8 M7 3v2 M9 5c-1 4-3.5 7-6 8 M5 9c1 2 3 3.5 5 4 M13 21l4-9 4 9 M14.5 17.5h5"
}
