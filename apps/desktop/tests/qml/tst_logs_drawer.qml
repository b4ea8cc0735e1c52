import QtQuick
import QtTest
import Norvane.Desktop

Item {
    id: root
    width: 370
    height: 515

    Component {
        id: drawerComponent
        LogsDrawer {
            property FakeServerBloc bloc: FakeServerBloc {}
            anchors.fill: parent
            logs: bloc.logs
            serverBloc: bloc
        }
    }

    TestCase {
        name: "LogsDrawer"
        when: windowShown

        function firstRow(drawer) {
            const list = findChild(drawer, "logList");
            tryVerify(() => list.itemAtIndex(0) !== null);
            return list.itemAtIndex(0);
        }

        function rows(drawer) {
            const list = findChild(drawer, "logList");
            const shown = [];
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain);
                const row = list.itemAtIndex(i);
                shown.push({ time: findChild(row, "time").text, message: findChild(row, "message").text,
                             y: row.y, divider: row.children[0].visible });
            }
            return shown;
        }

        function test_emptyListStillClears() {
            const drawer = createTemporaryObject(drawerComponent, root);
            verify(findChild(drawer, "emptyText").visible);
            compare(findChild(drawer, "emptyText").text, "logs.empty");
            verify(!findChild(drawer, "logList").visible);
            mouseClick(findChild(drawer, "clearButton"));
            compare(drawer.bloc.journal, ["OnClearLogs"]);
        }

        function test_newestOnTopWithDividersBetween() {
            const drawer = createTemporaryObject(drawerComponent, root);
            drawer.bloc.addLog("09:05:01", "A");
            drawer.bloc.addLog("09:05:02", "B");
            drawer.bloc.addLog("09:05:03", "C");
            tryVerify(() => !findChild(drawer, "emptyText").visible);
            let shown = rows(drawer);
            compare(shown.map(r => r.message), ["C", "B", "A"]);
            compare(shown.map(r => r.time), ["09:05:03", "09:05:02", "09:05:01"]);
            compare(shown.map(r => r.divider), [false, true, true]);
            verify(shown[0].y < shown[1].y && shown[1].y < shown[2].y);

            drawer.bloc.addLog("09:05:04", "D");
            tryVerify(() => rows(drawer)[0].message === "D");

            mouseClick(findChild(drawer, "clearButton"));
            compare(drawer.bloc.journal, ["OnClearLogs"]);
            tryVerify(() => findChild(drawer, "emptyText").visible);
        }

        function test_longMessagesWrapUnderTheirTime() {
            const drawer = createTemporaryObject(drawerComponent, root);
            drawer.bloc.addLog("09:05:03", "line one\nline two " + "x".repeat(300));
            const row = firstRow(drawer);
            const time = findChild(row, "time");
            const message = findChild(row, "message");
            verify(message.width <= 370 - 32);
            verify(message.lineCount >= 4);
            tryVerify(() => message.y >= time.y + time.height + 5);
        }

        function test_messagesAreNotMarkup() {
            const drawer = createTemporaryObject(drawerComponent, root);
            drawer.bloc.addLog("09:05:03", "<b>bold</b>");
            const message = findChild(firstRow(drawer), "message");
            compare(message.getText(0, message.length), "<b>bold</b>");
        }
    }
}
