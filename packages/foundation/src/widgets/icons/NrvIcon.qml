import QtQuick
import QtQuick.Shapes

// A line icon drawn from SVG path data on a 24 × 24 grid, scaled to `size`
// and stroked in `color`, so that icons follow the theme without image files.
Item {
    id: icon

    property string path
    property color color: "black"
    property real size: 24
    property real strokeWidth: 2

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        antialiasing: true
        transform: Scale { xScale: icon.size / 24; yScale: icon.size / 24 }

        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.path }
        }
    }
}
