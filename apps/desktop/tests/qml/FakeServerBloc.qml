import QtQuick

// Stands in for the server bloc: the state the views read, and a journal of
// the events the views add (shared with FakeSettingsBloc to see their order).
QtObject {
    property string status: "stopped"
    property var ipAddress: "192.168.1.20"
    property var macAddress: "AA:BB:CC:DD:EE:FF"
    property int port: 8081
    property bool retrying: false
    // What the button offers: the real bloc derives it from the status.
    property string action: "start"
    property var vpnInfo: ({ isConnected: false, interfaceName: null, vpnType: null, ipAddress: null })
    property var wakeOnLan: null
    property var firewall: ({ active: "", portAllowed: true, allowing: false, allowFailed: false })
    property ListModel logs: ListModel {}
    property var journal: []

    // Like the real bloc, a new port is in the state before anything waits.
    function setPort(p) { journal.push("OnSetPort " + p); port = p; }
    function startServer() { journal.push("OnStartServer"); }
    function stopServer() { journal.push("OnStopServer"); }
    function allowFirewallPort() { journal.push("OnAllowFirewallPort"); }
    function clearLogs() { journal.push("OnClearLogs"); logs.clear(); }
    // Newest first, as the real bloc's list model shows them.
    function addLog(time, message) { logs.insert(0, { time: time, message: message }); }
}
