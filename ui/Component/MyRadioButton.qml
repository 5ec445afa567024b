import QtQuick 2.12
import QtQuick.Controls 2.12

RadioButton {
    id: control

    checked: false

    indicator: Rectangle {
        width: 25
        height: 25
        radius: width / 2
        color: "transparent"
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2

        Image {
            anchors.fill: parent
            source: control.checked ? "qrc:/pic/activeradbtn.png" : "qrc:/pic/radbtn.png"
        }
    }

    contentItem: Text {
        text: control.text
        font.family: root.font
        font.pixelSize: 12
        color: control.enabled ? "#1E3543" : "#888889"
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }
}
