import QtQuick 2.12

// A bar with a handle picture. positionx / positiony run from 0 (handle at
// the start) to 1 (handle at the end).
Item {
    id: control

    property int contentwidth: 400
    property int contentheight: 5
    property bool isvertical: false
    readonly property real positionx: handle.x / (bar.width - handle.width)
    readonly property real positiony: handle.y / (bar.height - handle.height)
    property alias sliderRecty: handle.y

    signal moved(real position)

    readonly property real position: isvertical ? positiony : positionx

    implicitWidth: isvertical ? handle.width : contentwidth
    implicitHeight: isvertical ? contentwidth : handle.height

    Rectangle {
        id: bar
        anchors.centerIn: parent
        width: control.isvertical ? control.contentheight : control.contentwidth
        height: control.isvertical ? control.contentwidth : control.contentheight
        radius: 2.5
        color: "black"

        // Touching the bar puts the handle's leading edge at the touch point.
        MouseArea {
            x: control.isvertical ? (bar.width - width) / 2 : 0
            y: control.isvertical ? 0 : (bar.height - height) / 2
            width: control.isvertical ? handle.width : bar.width
            height: control.isvertical ? bar.height : handle.height
            onPressed: {
                if (control.isvertical)
                    handle.y = mouse.y
                else
                    handle.x = mouse.x
                control.moved(control.position)
            }
        }

        Image {
            id: handle
            source: "qrc:/pic/swit.png"
            width: control.isvertical ? 45 : 20
            height: control.isvertical ? 20 : 45
            x: control.isvertical ? (bar.width - width) / 2 : 0
            y: control.isvertical ? 0 : (bar.height - height) / 2

            MouseArea {
                id: dragArea
                anchors.fill: parent
                drag.target: handle
                drag.axis: control.isvertical ? Drag.YAxis : Drag.XAxis
                drag.minimumX: 0
                drag.maximumX: bar.width - handle.width
                drag.minimumY: 0
                drag.maximumY: bar.height - handle.height
                drag.threshold: 0
            }

            onXChanged: {
                if (dragArea.drag.active && !control.isvertical)
                    control.moved(control.position)
            }
            onYChanged: {
                if (dragArea.drag.active && control.isvertical)
                    control.moved(control.position)
            }
        }
    }
}
