import QtQuick 2.12
import QtQuick.Shapes 1.12

// A filled rectangle with its own radius at each corner:
// [top left, top right, bottom right, bottom left].
Shape {
    id: shape

    property var cornersRadius: [0, 0, 0, 0]
    property color color: "#ffffff"

    readonly property real topLeft: cornersRadius ? cornersRadius[0] || 0 : 0
    readonly property real topRight: cornersRadius ? cornersRadius[1] || 0 : 0
    readonly property real bottomRight: cornersRadius ? cornersRadius[2] || 0 : 0
    readonly property real bottomLeft: cornersRadius ? cornersRadius[3] || 0 : 0

    antialiasing: true
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillColor: shape.color
        startX: shape.topLeft
        startY: 0

        PathLine { x: shape.width - shape.topRight; y: 0 }
        PathQuad { x: shape.width; y: shape.topRight; controlX: shape.width; controlY: 0 }
        PathLine { x: shape.width; y: shape.height - shape.bottomRight }
        PathQuad {
            x: shape.width - shape.bottomRight
            y: shape.height
            controlX: shape.width
            controlY: shape.height
        }
        PathLine { x: shape.bottomLeft; y: shape.height }
        PathQuad { x: 0; y: shape.height - shape.bottomLeft; controlX: 0; controlY: shape.height }
        PathLine { x: 0; y: shape.topLeft }
        PathQuad { x: shape.topLeft; y: 0; controlX: 0; controlY: 0 }
    }
}
