import QtQuick 2.12

// A folder tile with its name in the middle.
Rectangle {
    id: control

    property alias txt: name.text

    radius: 5
    color: "transparent"

    Image {
        anchors.fill: parent
        source: "qrc:/pic/directory.png"
    }
    Text {
        id: name
        anchors.centerIn: parent
        color: "white"
        wrapMode: Text.NoWrap
        font.family: root.font
        font.pointSize: 10
    }
}
