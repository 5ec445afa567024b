import QtQuick 2.12

// A dotted leader followed by a sub-tag caption.
Item {
    id: control

    property alias txt: tag.txt

    Row {
        anchors.fill: parent

        Text {
            width: Math.max(0, control.width - tag.width)
            height: control.height
            text: "……"
            font.bold: true
            font.pointSize: 4
            color: "#000"
            verticalAlignment: Text.AlignVCenter
        }
        MyLabel {
            id: tag
            width: 155
            height: control.height
            isSubtag: true
        }
    }
}
