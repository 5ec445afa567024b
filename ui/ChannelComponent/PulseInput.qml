import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The input settings of P1 to P8, one row per channel; the count and
// rotation-speed fields follow each channel's input type.
Item {
    id: pulseList
    objectName: "pulseInput"

    readonly property int rowCount: ChannelControl.allInputData.length
    readonly property var widths: [80, 100, 150, 110, 70, 70, 130, 80, 80, 120]

    function rowAt(index) {
        var rows = ChannelControl.allInputData.length > 0 ? ChannelControl.allInputDataChanged : []
        return rows[index] || ({})
    }

    function change(chName, field, value) {
        root.contchange("Pulse", chName, field, value)
    }

    SwitchStates {
        id: switches
    }

    // The rotation-speed ranges read as their measuring spans; the count
    // range reads as the data files name it ("1000Mc").
    function rangeText(label) {
        if (label === "r/s")
            return "0r/s~5kr/s"
        if (label === "r/min")
            return "0r/min~300kr/min"
        return label
    }

    function rangeTexts(list) {
        var out = []
        if (!list)
            return out
        for (var i = 0; i < list.length; ++i)
            out.push(rangeText(list[i]))
        return out
    }

    Row {
        id: header
        objectName: "pulseTitles"
        spacing: 4
        // Room for the two lines of the titles of the columns that serve
        // the count and the rotation-speed input alike.
        height: 44

        Repeater {
            model: [qsTr("CH"), qsTr("Color"), qsTr("Range"), qsTr("Input"), qsTr("Filter"),
                    qsTr("Reset"), qsTr("Count Mode") + "/\n" + qsTr("Pulse/rev"), qsTr("Slope"),
                    qsTr("Threshold"), qsTr("Timing") + "/\n" + qsTr("Smoothing")]
            Element.MyLabel {
                width: pulseList.widths[index]
                height: header.height
                txt: modelData
            }
        }
    }

    ListView {
        id: rows
        objectName: "pulseRows"
        anchors {
            left: parent.left
            right: parent.right
            top: header.bottom
            bottom: parent.bottom
            topMargin: 6
        }
        clip: true
        spacing: 4
        // Rows are made when they come into view, at once, not ahead of
        // time in the background.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        model: pulseList.rowCount
        ScrollBar.vertical: Element.MyScrollBar {}

        delegate: Row {
            id: line
            objectName: "pulseRow_" + row.chName
            spacing: 4
            height: 34

            readonly property var row: pulseList.rowAt(index)
            readonly property bool isCount: row["function"] === "Count"
            readonly property bool isRevSpd: row["function"] === "RevSpd"

            Element.MyCheckBox {
                objectName: "switch"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                width: pulseList.widths[0]
                height: parent.height
                text: line.row.chName || ""
                checked: switches.on[index] === true
                onToggled: {
                    pulseList.change(line.row.chName, "switch", checked)
                    switches.set(index, checked)
                    checked = Qt.binding(function () { return switches.on[index] === true })
                }
            }
            ChannelChoice {
                objectName: "color"
                width: pulseList.widths[1]
                height: parent.height
                iscolor: true
                byIndex: true
                choices: root.allcolor
                value: line.row.color
                onChosen: pulseList.change(line.row.chName, "color", text)
            }
            LockedCell {
                width: pulseList.widths[2]
                height: parent.height
                ChannelChoice {
                    objectName: "range"
                    anchors.fill: parent
                    visible: line.row.rangeArray !== undefined
                    byIndex: true
                    choices: line.row.rangeArray || []
                    shown: pulseList.rangeTexts(line.row.rangeArray)
                    value: line.row.range
                    onChosen: pulseList.change(line.row.chName, "range", index)
                }
            }
            ChannelChoice {
                objectName: "function"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                width: pulseList.widths[3]
                height: parent.height
                choices: line.row.functionArray || []
                value: line.row["function"]
                onChosen: pulseList.change(line.row.chName, "function", text)
            }
            LockedCell {
                width: pulseList.widths[4]
                height: parent.height
                Element.MyCheckBox {
                    objectName: "filter"
                    anchors.centerIn: parent
                    visible: line.row.filter !== undefined
                    checked: line.row.filter === true
                    onToggled: {
                        pulseList.change(line.row.chName, "filter", checked)
                        checked = Qt.binding(function () { return line.row.filter === true })
                    }
                }
            }
            LockedCell {
                width: pulseList.widths[5]
                height: parent.height
                Element.MyCheckBox {
                    objectName: "reset"
                    anchors.centerIn: parent
                    visible: line.isCount
                    checked: line.row.reset === true
                    onToggled: {
                        pulseList.change(line.row.chName, "reset", checked)
                        checked = Qt.binding(function () { return line.row.reset === true })
                    }
                }
            }
            LockedCell {
                width: pulseList.widths[6]
                height: parent.height
                ChannelChoice {
                    objectName: "countMode"
                    anchors.fill: parent
                    visible: line.isCount
                    byIndex: true
                    choices: line.row.input1Array || []
                    value: line.row.input1
                    onChosen: pulseList.change(line.row.chName, "input1", index)
                }
                Element.MyTextInput {
                    objectName: "pulseCount"
                    anchors.fill: parent
                    visible: line.isRevSpd
                    controltext: line.isRevSpd ? String(line.row.input1) : ""
                    onTextValChange: {
                        var v = root.verification(inputVal, true, false, 65535, 1, "", "", true)
                        if (v !== "")
                            pulseList.change(line.row.chName, "input1", Number(v))
                    }
                }
            }
            LockedCell {
                width: pulseList.widths[7]
                height: parent.height
                ChannelChoice {
                    objectName: "slope"
                    anchors.fill: parent
                    visible: line.row.input2Array !== undefined
                    byIndex: true
                    choices: line.row.input2Array || []
                    value: line.row.input2
                    onChosen: pulseList.change(line.row.chName, "input2", index)
                }
            }
            LockedCell {
                width: pulseList.widths[8]
                height: parent.height
                ChannelChoice {
                    objectName: "threshold"
                    anchors.fill: parent
                    visible: line.row.input3Array !== undefined
                    byIndex: true
                    choices: line.row.input3Array || []
                    value: line.row.input3
                    onChosen: pulseList.change(line.row.chName, "input3", index)
                }
            }
            LockedCell {
                width: pulseList.widths[9]
                height: parent.height
                ChannelChoice {
                    objectName: "timing"
                    anchors.fill: parent
                    visible: line.isCount
                    byIndex: true
                    choices: line.row.timingArray || []
                    value: line.row.timing
                    onChosen: pulseList.change(line.row.chName, "timing", index)
                }
                Element.MyTextInput {
                    objectName: "smoothing"
                    anchors.fill: parent
                    visible: line.isRevSpd
                    controltext: line.isRevSpd ? String(line.row.timing) : ""
                    onTextValChange: {
                        var v = root.verification(inputVal, true, false, 255, 1, "", "", true)
                        if (v !== "")
                            pulseList.change(line.row.chName, "timing", Number(v))
                    }
                }
            }
        }
    }

    // A touch on a locked cell of the rows says why; a drag scrolls them.
    Element.RunLockGuard {
        flickable: rows
        onRefused: ChannelControl.promptRunLock()
    }
}
