import QtQuick 2.12

// A caption tile; isSubtag gives the light variant with a dark frame.
Rectangle {
    id: control

    property bool isSubtag: false
    property alias txt: label.text

    radius: 5
    color: isSubtag ? "#B8C3C7" : "#5D97AF"
    border.width: isSubtag ? 1 : 0
    border.color: "#001F3D"

    Text {
        id: label
        anchors.fill: parent
        color: control.isSubtag ? "#001F3D" : "#FFF"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        font.family: root.font
        font.pointSize: 10
    }
}
