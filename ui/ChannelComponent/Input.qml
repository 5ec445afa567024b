import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The input settings of every channel of one card slot or wireless unit, one
// row per channel; every edit goes to the channel registry at once.
Item {
    id: inputList
    objectName: "inputList"

    readonly property string unitName: channelPage.currentTab
    readonly property int rowCount: ChannelControl.allInputData.length
    readonly property var widths: [90, 110, 140, 110, 140, 110, 130, 140]

    // The current row of channel `index`; the re-read list counts as well.
    function rowAt(index) {
        var rows = ChannelControl.allInputData.length > 0 ? ChannelControl.allInputDataChanged : []
        return rows[index] || ({})
    }

    SwitchStates {
        id: switches
    }

    function change(chName, field, value) {
        root.contchange(unitName, chName, field, value)
    }

    Row {
        id: header
        spacing: 4
        height: 36

        Element.MyCheckBox {
            objectName: "allSwitch"
            readonly property bool runLocked: true
            enabled: !root.isbegins
            width: inputList.widths[0]
            height: parent.height
            checked: switches.allOn()
            onToggled: {
                var rows = ChannelControl.allInputDataChanged
                var on = checked
                for (var i = 0; i < rows.length; ++i) {
                    if (switches.on[i] !== on) {
                        inputList.change(rows[i].chName, "switch", on)
                        switches.set(i, on)
                    }
                }
                checked = Qt.binding(function () { return switches.allOn() })
            }
        }
        Repeater {
            model: [qsTr("Color"), qsTr("Input"), qsTr("Type"), qsTr("Range"), qsTr("Burn Out"),
                    qsTr("RJC"), qsTr("Wiring Method")]
            Element.MyLabel {
                width: inputList.widths[index + 1]
                height: header.height
                txt: modelData
            }
        }
    }

    ListView {
        id: rows
        objectName: "inputRows"
        anchors {
            left: parent.left
            right: parent.right
            top: header.bottom
            bottom: zeroButton.top
            topMargin: 6
            bottomMargin: 6
        }
        clip: true
        spacing: 4
        // Rows are made when they come into view, at once, not ahead of
        // time in the background.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        model: inputList.rowCount
        ScrollBar.vertical: Element.MyScrollBar {}

        delegate: Row {
            id: line
            objectName: "inputRow_" + row.chName
            spacing: 4
            height: 34

            readonly property var row: inputList.rowAt(index)
            readonly property bool isTc: row.input === "Tc"
            readonly property bool isRtd: row.input === "RTD"

            Element.MyCheckBox {
                objectName: "switch"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                width: inputList.widths[0]
                height: parent.height
                text: line.row.chName || ""
                checked: switches.on[index] === true
                onToggled: {
                    inputList.change(line.row.chName, "switch", checked)
                    switches.set(index, checked)
                    checked = Qt.binding(function () { return switches.on[index] === true })
                }
            }
            ChannelChoice {
                objectName: "color"
                width: inputList.widths[1]
                height: parent.height
                iscolor: true
                byIndex: true
                choices: root.allcolor
                value: line.row.color
                onChosen: inputList.change(line.row.chName, "color", text)
            }
            ChannelChoice {
                objectName: "input"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                width: inputList.widths[2]
                height: parent.height
                choices: line.row.inputArray || []
                value: line.row.input
                onChosen: inputList.change(line.row.chName, "input", text)
            }
            LockedCell {
                width: inputList.widths[3]
                height: parent.height
                ChannelChoice {
                    objectName: "type"
                    anchors.fill: parent
                    visible: line.row.typeArray !== undefined
                    choices: line.row.typeArray || []
                    byIndex: true
                    value: line.row.type
                    onChosen: inputList.change(line.row.chName, "type", text)
                }
            }
            LockedCell {
                width: inputList.widths[4]
                height: parent.height
                ChannelChoice {
                    objectName: "range"
                    anchors.fill: parent
                    visible: line.row.rangeArray !== undefined
                    choices: line.row.rangeArray || []
                    byIndex: true
                    value: line.row.range
                    onChosen: inputList.change(line.row.chName, "range", index)
                }
            }
            LockedCell {
                width: inputList.widths[5]
                height: parent.height
                Element.MyCheckBox {
                    objectName: "burnOut"
                    anchors.centerIn: parent
                    visible: line.isTc
                    checked: ChannelControl.listBurnOut
                    onToggled: {
                        inputList.change(line.row.chName, "burnOut", checked)
                        checked = Qt.binding(function () { return ChannelControl.listBurnOut })
                    }
                }
            }
            LockedCell {
                width: inputList.widths[6]
                height: parent.height
                ChannelChoice {
                    objectName: "rjc"
                    anchors.fill: parent
                    visible: line.isTc
                    byIndex: true
                    choices: ["Internal", "External"]
                    value: line.row.rjc
                    onChosen: inputList.change(line.row.chName, "rjc", index)
                }
            }
            LockedCell {
                width: inputList.widths[7]
                height: parent.height
                ChannelChoice {
                    objectName: "wiringMethod"
                    anchors.fill: parent
                    visible: line.isRtd
                    byIndex: true
                    choices: ["3-Wire", "4-Wire"]
                    value: line.row.wiringMethod
                    onChosen: inputList.change(line.row.chName, "wiringMethod", index)
                }
            }
        }
    }

    // A touch on a locked cell of the rows says why; a drag scrolls them.
    Element.RunLockGuard {
        flickable: rows
        onRefused: ChannelControl.promptRunLock()
    }

    Element.MyButton {
        id: zeroButton
        objectName: "zeroButton"
        // A zero during a run shifts the values it records.
        readonly property bool runLocked: true
        enabled: !root.isbegins
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 120
        height: 32
        text: qsTr("Zero Adjust")
        onClicked: root.zero()
    }
}
