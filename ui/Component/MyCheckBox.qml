import QtQuick 2.12
import QtQuick.Controls 2.12

CheckBox {
    id: control

    hoverEnabled: false
    opacity: enabled ? 1 : 0.3

    indicator: Image {
        width: 25
        height: 25
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        source: control.checked ? "qrc:/pic/activecheckbox.png" : "qrc:/pic/checkbox.png"
    }

    contentItem: Text {
        text: control.text
        font.family: root.font
        font.pointSize: 10
        color: "#1E3543"
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.text !== "" ? control.indicator.width + 15 : control.indicator.width
    }
}
