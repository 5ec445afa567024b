import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The wave-math channels: their formulas or their display scale.
Item {
    id: waveform
    objectName: "waveformPage"

    function open(page) {
        OperationControl.pageField = page
    }

    Component.onCompleted: open("Formula")

    Row {
        id: subTabs
        spacing: 6
        Element.MyButton {
            objectName: "tab_Formula"
            width: 120
            height: 34
            text: qsTr("Formula")
            keyDown: OperationControl.pageField === "Formula"
            onClicked: waveform.open("Formula")
        }
        Element.MyButton {
            objectName: "tab_Display"
            width: 120
            height: 34
            text: qsTr("Display")
            keyDown: OperationControl.pageField === "Display"
            onClicked: waveform.open("Display")
        }
    }

    Loader {
        objectName: "waveformLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: subTabs.bottom
            topMargin: 8
            bottom: parent.bottom
        }
        source: OperationControl.pageField === "Display" ? "qrc:/ui/OperationComponent/Display.qml"
                                                         : "qrc:/ui/OperationComponent/Formula.qml"
    }
}
