import QtQuick 2.12
import QtQuick.Controls 2.12

// The arithmetic keyboard of the calculation pages ("Four Arithmetic"); it
// works on root.fourinput and root.fourkeyArray.
Popup {
    id: fourMath

    width: 400
    height: 270
    modal: true
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        radius: 5
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#031F3B" }
            GradientStop { position: 1.0; color: "#0A4684" }
        }
    }

    contentItem: Item {
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            text: qsTr("Four Arithmetic")
            color: "#ffffff"
            font.family: root.font
            font.pointSize: 12
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            spacing: 20

            MyButton {
                width: 90
                height: 30
                text: qsTr("OK")
                onClicked: root.isshowfourkey = false
            }
            MyButton {
                width: 90
                height: 30
                text: qsTr("Cancel")
                onClicked: root.isshowfourkey = false
            }
        }
    }

    // The virtual keyboard's Enter gives the focus back to the page that
    // opened it; while this keyboard is up that is this keyboard.
    Connections {
        target: root
        onSigRecoverFocus: {
            if (fourMath.visible)
                fourMath.forceActiveFocus()
        }
    }
}
