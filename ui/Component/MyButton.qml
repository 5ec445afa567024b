import QtQuick 2.12
import QtQuick.Controls 2.12

// The styled push button; keyDown shows it pressed from a front-panel key.
Button {
    id: control

    property bool keyDown: false
    property alias color: bg.color

    readonly property bool showPressed: control.pressed || control.keyDown

    opacity: enabled ? 1 : 0.3

    contentItem: Text {
        text: control.text
        font.family: root.font
        font.pointSize: 10
        color: "#fff"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        id: bg
        radius: 5
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0.0
                color: control.showPressed ? "#f37132" : "#A69B8F"
            }
            GradientStop {
                position: 1.0
                color: control.showPressed ? "#f37132" : "#5d97af"
            }
        }
    }
}
