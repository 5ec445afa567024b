import QtQuick 2.12
import QtQuick.Controls 2.12
import "../ChannelComponent" as Channel

// "Copy to": the settings of one channel ("Source CH") go to the channels
// ticked here. The screen gives the channels and takes the order through
// `applied`.
Popup {
    id: copyPopup

    // The channels offered, in order.
    property var channels: []
    property string source: ""
    // The ticked channel names.
    property var targets: []

    signal applied(string sourceCh, var copyTo)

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
        for (var i = 0; on && i < channels.length; ++i) {
            if (channels[i] !== source)
                list.push(channels[i])
        }
        targets = list
    }

    width: 760
    height: 420
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: {
        if (channels.indexOf(source) < 0)
            source = channels.length > 0 ? channels[0] : ""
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
            MyLabel {
                width: 120
                height: 34
                txt: qsTr("Source CH")
            }
            Channel.ChannelChoice {
                objectName: "sourceBox"
                width: 160
                height: 34
                choices: copyPopup.channels
                value: copyPopup.source
                onChosen: {
                    copyPopup.source = text
                    copyPopup.tick(text, false)
                }
            }
            MyButton {
                objectName: "allOnButton"
                width: 100
                height: 34
                text: qsTr("ALL ON")
                onClicked: copyPopup.tickAll(true)
            }
            MyButton {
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
                model: copyPopup.channels
                MyCheckBox {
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

    MyButton {
        objectName: "applyButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: 100
        height: 34
        text: qsTr("Apply")
        onClicked: {
            copyPopup.applied(copyPopup.source, copyPopup.targets)
            copyPopup.close()
        }
    }
}
