import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// "Copy to": one channel's input settings and scale go to the channels
// ticked here, all of the open list page's unit.
Popup {
    id: copyPopup

    // The ticked channel names.
    property var targets: []
    property string source: ""

    function isTicked(name) {
        return targets.indexOf(name) >= 0
    }

    function tick(name, on) {
        var list = targets.filter(function (n) { return n !== name })
        if (on && name !== source)
            list.push(name)
        targets = list
    }

    function tickAll(on) {
        var list = []
        var names = ChannelControl.allChName
        for (var i = 0; on && i < names.length; ++i) {
            if (names[i] !== source)
                list.push(names[i])
        }
        targets = list
    }

    width: 760
    height: 400
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: {
        source = ChannelControl.allChName.length > 0 ? ChannelControl.allChName[0] : ""
        targets = []
    }

    background: Rectangle {
        radius: 6
        color: "#D8E1E4"
        border.color: "#216d8c"
    }

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        Text {
            text: qsTr("Copy to")
            color: "#001F3D"
            font.family: root.font
            font.pointSize: 12
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: 120
                height: 34
                txt: qsTr("Source CH")
            }
            ChannelChoice {
                objectName: "sourceBox"
                width: 160
                height: 34
                choices: ChannelControl.allChName
                value: copyPopup.source
                onChosen: {
                    copyPopup.source = text
                    copyPopup.tick(text, false)
                }
            }
            Element.MyButton {
                objectName: "allOnButton"
                width: 100
                height: 34
                text: qsTr("ALL ON")
                onClicked: copyPopup.tickAll(true)
            }
            Element.MyButton {
                objectName: "allOffButton"
                width: 100
                height: 34
                text: qsTr("ALL OFF")
                onClicked: copyPopup.tickAll(false)
            }
        }

        Grid {
            columns: 6
            spacing: 6
            Repeater {
                model: ChannelControl.allChName
                Element.MyCheckBox {
                    objectName: "target_" + modelData
                    width: 115
                    height: 30
                    text: modelData
                    enabled: modelData !== copyPopup.source
                    checked: copyPopup.isTicked(modelData)
                    onToggled: {
                        copyPopup.tick(modelData, checked)
                        checked = Qt.binding(function () { return copyPopup.isTicked(modelData) })
                    }
                }
            }
        }
    }

    Element.MyButton {
        objectName: "applyButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 100
        height: 34
        text: qsTr("Apply")
        onClicked: {
            ChannelControl.copyData = { "sourceCh": copyPopup.source, "copyTo": copyPopup.targets }
            copyPopup.close()
        }
    }
}
