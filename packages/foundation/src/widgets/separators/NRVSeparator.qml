import QtQuick

// An empty box that keeps a fixed gap between neighbours.
Item {
    property real separatorWidth: 0
    property real separatorHeight: 0

    implicitWidth: separatorWidth
    implicitHeight: separatorHeight
}
