import QtQuick 2.12
import QtQuick.Controls 2.12

ScrollBar {
    id: control

    property color controlNormalColor: "#F5753B"
    property color controlbgColor: "#D8D8D8"
    property int controlbgborderwidth: 1
    property color controlbgbordercolor: "#158FC0"

    policy: ScrollBar.AlwaysOn
    padding: 1
    implicitWidth: 8
    implicitHeight: 8

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 4.5
        color: control.controlNormalColor
    }

    background: Rectangle {
        radius: 4.5
        color: control.controlbgColor
        border.width: control.controlbgborderwidth
        border.color: control.controlbgbordercolor
    }
}
