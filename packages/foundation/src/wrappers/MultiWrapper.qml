import QtQuick

// Builds `child` inside the views made by `wrappers`: the first wrapper ends
// up outermost, the child innermost. Each wrapper is a component whose item
// takes the wrapped view as its child; every level fills the one around it.
// The wrappers are made first, so that the child finds them complete (the
// localisation wrapper, say, already serving its translations).
Item {
    id: root

    property list<Component> wrappers
    property Component child

    // The innermost view once built.
    property Item content: null

    Component.onCompleted: {
        let outer = root;
        for (let i = 0; i < wrappers.length; ++i) {
            const wrapper = wrappers[i].createObject(outer, { "anchors.fill": outer });
            outer = wrapper;
        }
        content = child.createObject(outer);
        content.anchors.fill = outer;
    }
}
