import QtQuick

// Stands in for PhoneTrust: the members the views read, and a record of calls.
QtObject {
    property bool onlyTrusted: false
    property var phones: []
    property bool listUnreadable: false
    property var seen: []
    property var refused: ({})
    property string error: ""
    property var calls: []

    function reload() { calls.push("reload"); }
    function setOnlyTrusted(on) { calls.push("setOnlyTrusted " + on); }
    function trust(address, mac) { calls.push("trust " + address + " " + mac); }
    function trustRefused() { calls.push("trustRefused"); }
    function dismissRefused() { calls.push("dismissRefused"); }
    function rename(index, name) { calls.push("rename " + index + " " + name); }
    function remove(index) { calls.push("remove " + index); }
}
