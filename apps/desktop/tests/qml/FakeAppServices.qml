import QtQuick

// Stands in for AppServices: records calls, and hands out tasks that the
// test resolves when it wants (`resolve(value)` runs the `.then` callback).
QtObject {
    id: fake

    property bool standalone: false
    property bool guiAutoStart: false
    property string supportAddress: "support@norvane.example"
    property var calls: []
    property var pending: []

    function task(name) {
        const t = { name: name, callback: null, then: function (fn) { this.callback = fn; } };
        pending.push(t);
        return t;
    }
    // Runs the callback of the oldest pending task of that name with a value.
    function resolve(name, value) {
        const i = pending.findIndex(t => t.name === name);
        const t = pending.splice(i, 1)[0];
        if (t.callback) t.callback(value);
    }

    function openDocs(context) { calls.push("openDocs"); return task("openDocs"); }
    function isStandalone() { return standalone; }
    function guiAutoStartEnabled() { return guiAutoStart; }
    function setGuiAutoStart(enabled) { calls.push("setGuiAutoStart " + enabled); return task("setGuiAutoStart"); }
    function setThemeMode(mode) { calls.push("setThemeMode " + mode); }
    function checkForUpdates() { calls.push("checkForUpdates"); return task("checkForUpdates"); }
    function openPlayStore() { calls.push("openPlayStore"); }
    function openAppStore() { calls.push("openAppStore"); }
    function openDownloadPage() { calls.push("openDownloadPage"); }
}
