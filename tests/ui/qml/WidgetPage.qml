import QtQuick 2.12
import QtQuick.Controls 2.12
import "qrc:/ui/Component" as Element

// A page of widgets, loaded by the tests into the root window's page area so
// that it sees `root` and the keyboards as every real page does.
Item {
    id: page
    anchors.fill: parent

    property var keyboard: virtualKeyboardroot
    property string lastValue: "<none>"

    property alias input: input
    property alias unitInput: unitInput
    property alias readOnlyInput: readOnlyInput
    property alias noKeyboardInput: noKeyboardInput
    property alias combo2: combo2
    property alias combo10: combo10
    property alias slider: slider
    property alias button: button
    property alias checkBox: checkBox
    property alias letterSwitch: letterSwitch
    property alias radio: radio
    property alias label: label
    property alias ellipsis: ellipsis
    property alias directory: directory
    property alias scrollBar: scrollBar
    property alias corners: corners

    Column {
        x: 20
        y: 20
        spacing: 10

        Element.MyTextInput {
            id: input
            width: 300
            height: 40
            maxLen: 100
            onTextValChange: page.lastValue = inputVal
        }
        Element.MyTextInput {
            id: unitInput
            width: 300
            height: 40
            unit: "V"
            onTextValChange: page.lastValue = inputVal
        }
        Element.MyTextInput {
            id: readOnlyInput
            width: 300
            height: 40
            controlreadOnly: true
            controltext: "fixed"
        }
        Element.MyTextInput {
            id: noKeyboardInput
            width: 300
            height: 40
            isshowkeyboard: false
        }
        Element.MyComobox {
            id: combo2
            width: 160
            height: 30
            model: ["Average", "P-P"]
        }
        Element.MyComobox {
            id: combo10
            width: 160
            height: 30
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10"]
        }
        Element.MySlider {
            id: slider
        }
    }

    // The other widgets, each once.
    Row {
        x: 20
        y: 560
        spacing: 10

        Element.MyButton {
            id: button
            width: 90
            height: 30
            text: "TRACK"
        }
        Element.MyCheckBox {
            id: checkBox
            text: "ALL ON"
        }
        Element.MySwitch {
            id: letterSwitch
            isletter: true
        }
        Element.MyRadioButton {
            id: radio
            text: "Time"
        }
        Element.MyLabel {
            id: label
            width: 100
            height: 30
            txt: "CH"
        }
        Element.MyEllipsis {
            id: ellipsis
            width: 200
            height: 30
            txt: "Unit1"
        }
        Element.MyDirectory {
            id: directory
            width: 120
            height: 80
            txt: "LOCAL"
        }
        Element.RadiusRectangle {
            id: corners
            width: 40
            height: 30
            color: "#4998B1"
            cornersRadius: [0, 5, 5, 0]
        }
        Flickable {
            width: 60
            height: 80
            contentHeight: 400
            clip: true
            ScrollBar.vertical: Element.MyScrollBar {
                id: scrollBar
            }
        }
    }
}
