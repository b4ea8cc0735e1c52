import QtQuick

QtObject {
    property string themeMode: "system"
    property int port: 8081
    property var journal: []

    function changePort(p) { journal.push("OnChangePort " + p); port = p; }
    function changeTheme(mode) { journal.push("OnChangeTheme " + mode); themeMode = mode; }
}
