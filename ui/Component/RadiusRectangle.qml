import QtQuick 2.12

// A filled rectangle with its own rounding at each corner:
// [top left, top right, bottom right, bottom left]. A corner given 0 is
// square; the rounded corners share the largest radius given.
//
// Made of plain rectangles rather than a shape: a shape needs a layer of its
// own for smooth edges, every combo box has one of these, and Qt 5.15's
// software renderer of shapes was seen to crash when a page rebuilt many of
// them at once.
Item {
    id: box

    property var cornersRadius: [0, 0, 0, 0]
    property color color: "#ffffff"

    readonly property real topLeft: corner(0)
    readonly property real topRight: corner(1)
    readonly property real bottomRight: corner(2)
    readonly property real bottomLeft: corner(3)
    readonly property real radius: Math.min(Math.max(topLeft, topRight, bottomRight, bottomLeft),
                                            Math.min(width, height) / 2)

    function corner(index) {
        return cornersRadius ? cornersRadius[index] || 0 : 0
    }

    Rectangle {
        anchors.fill: parent
        radius: box.radius
        color: box.color
        antialiasing: true
    }
    // Square patches over the corners that are not rounded.
    Repeater {
        model: 4
        Rectangle {
            visible: box.radius > 0 && box.corner(index) <= 0
            width: box.radius
            height: box.radius
            x: index === 1 || index === 2 ? box.width - width : 0
            y: index >= 2 ? box.height - height : 0
            color: box.color
        }
    }
}
