import QtQuick

// Builds `child` inside the views made by `wrappers`: the first wrapper ends
// up outermost, the child innermost. Each wrapper is a component whose item
// takes the wrapped view as its child; every level fills the one around it.
Item {
    id: root

    property list<Component> wrappers
    property Component child

    // The innermost view once built.
    property Item content: null

    Component.onCompleted: {
        let inner = child.createObject(root);
        content = inner;
        for (let i = wrappers.length - 1; i >= 0; --i) {
            const outer = wrappers[i].createObject(root);
            inner.parent = outer;
            inner.anchors.fill = outer;
            inner = outer;
        }
        inner.anchors.fill = root;
    }
}
