import QtQuick 2.12

// The touch-screen test of the self test: the whole screen in one colour,
// each tap counted and answered with the next colour; a tap on the last
// colour ends the test.
Rectangle {
    id: check
    objectName: "touchCheck"
    anchors.fill: parent

    readonly property var colors: ["black", "green", "blue"]
    property int taps: 0

    color: colors[taps % colors.length]

    Text {
        objectName: "tapCount"
        anchors.centerIn: parent
        text: qsTr("Touches: %1").arg(check.taps)
        color: "white"
        font.family: root.font
        font.pixelSize: 28
    }

    MouseArea {
        anchors.fill: parent
        onClicked: {
            if (check.taps % check.colors.length === check.colors.length - 1) {
                check.taps += 1
                root.istouchcheck = false
                return
            }
            check.taps += 1
        }
    }
}
