import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../Component/EntryCheck.js" as Entry

// How every channel of one card slot or wireless unit is drawn, one row per
// channel; every edit goes to the channel registry at once.
Item {
    id: displayList
    objectName: "displayList"

    readonly property string unitName: channelPage.currentTab
    readonly property int rowCount: ChannelControl.allDisplayData.length
    readonly property var widths: [90, 110, 120, 160, 110, 120, 140, 140]
    // Whether the pulse unit's rows are shown (their logic rows have no scale).
    property bool pulseRows: false

    function rowAt(index) {
        var rows = ChannelControl.allDisplayData.length > 0 ? ChannelControl.allDisplayDataChanged : []
        return rows[index] || ({})
    }

    function change(chName, field, value) {
        root.contchange(unitName, chName, field, value)
    }

    SwitchStates {
        id: switches
        display: true
    }

    Row {
        id: header
        spacing: 4
        height: 36

        Repeater {
            model: [qsTr("CH"), qsTr("Color"), qsTr("Input"), qsTr("Display Type"), qsTr("Zoom"),
                    qsTr("Zero Position"), qsTr("Upper"), qsTr("Lower")]
            Element.MyLabel {
                width: displayList.widths[index]
                height: header.height
                txt: modelData
            }
        }
    }

    ListView {
        id: rows
        objectName: "displayRows"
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
        model: displayList.rowCount
        ScrollBar.vertical: Element.MyScrollBar {}

        delegate: Row {
            id: line
            objectName: "displayRow_" + row.chName
            spacing: 4
            height: 34

            readonly property var row: displayList.rowAt(index)
            readonly property bool hasScale: row.displayType !== undefined
            readonly property bool byPosition: row.displayType === 0
            readonly property string unitText: row.unit !== undefined ? String(row.unit) : ""

            Element.MyCheckBox {
                objectName: "switch"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                width: displayList.widths[0]
                height: parent.height
                text: line.row.chName || ""
                checked: switches.on[index] === true
                onToggled: {
                    displayList.change(line.row.chName, "switch", checked)
                    switches.set(index, checked)
                    checked = Qt.binding(function () { return switches.on[index] === true })
                }
            }
            ChannelChoice {
                objectName: "color"
                width: displayList.widths[1]
                height: parent.height
                iscolor: true
                byIndex: true
                choices: root.allcolor
                value: line.row.color
                onChosen: displayList.change(line.row.chName, "color", text)
            }
            Element.MyLabel {
                width: displayList.widths[2]
                height: parent.height
                isSubtag: true
                txt: qsTranslate("ChannelComponent", String(line.row.input || ""))
            }
            Item {
                width: displayList.widths[3]
                height: parent.height
                ChannelChoice {
                    objectName: "displayType"
                    anchors.fill: parent
                    visible: line.hasScale
                    // The 1-5V range keeps its own scale.
                    enabled: line.row.is1_5V === undefined
                    byIndex: true
                    choices: ["Position", "Upper/Lower"]
                    value: line.byPosition ? 0 : 1
                    onChosen: displayList.change(line.row.chName, "displayType", index)
                }
            }
            Item {
                width: displayList.widths[4]
                height: parent.height
                ChannelChoice {
                    objectName: "zoom"
                    anchors.fill: parent
                    visible: line.hasScale && line.byPosition
                    byIndex: true
                    choices: line.row.zoomArray || []
                    value: line.row.zoom
                    onChosen: displayList.change(line.row.chName, "zoom", index)
                }
            }
            Item {
                width: displayList.widths[5]
                height: parent.height
                Element.MyTextInput {
                    objectName: "zeroPosition"
                    anchors.fill: parent
                    visible: line.hasScale && line.byPosition
                    unit: "%"
                    controltext: line.row.zeroPosition !== undefined ? line.row.zeroPosition + "%" : ""
                    onTextValChange: {
                        var v = root.verification(inputVal, true, false, 100, 0, "", "%", true)
                        if (v !== "")
                            displayList.change(line.row.chName, "zeroPosition",
                                               parseInt(String(v).replace("%", "")))
                    }
                }
            }
            Item {
                width: displayList.widths[6]
                height: parent.height
                Element.MyTextInput {
                    objectName: "upper"
                    anchors.fill: parent
                    visible: line.hasScale && !line.byPosition
                    unit: line.unitText
                    controltext: line.row.upper !== undefined
                                 ? root.transExponential(String(line.row.upper), "") + line.unitText : ""
                    // The scale's upper end must stay above its lower end.
                    onTextValChange: {
                        var v = Entry.typedNumber(inputVal, line.unitText, "")
                        if (v !== undefined && Entry.inOrder(v, line.row.lower, false))
                            displayList.change(line.row.chName, "upper", v)
                    }
                }
            }
            Item {
                width: displayList.widths[7]
                height: parent.height
                Element.MyTextInput {
                    objectName: "lower"
                    anchors.fill: parent
                    visible: line.hasScale && !line.byPosition
                    unit: line.unitText
                    controltext: line.row.lower !== undefined
                                 ? root.transExponential(String(line.row.lower), "") + line.unitText : ""
                    onTextValChange: {
                        var v = Entry.typedNumber(inputVal, line.unitText, "")
                        if (v !== undefined && Entry.inOrder(line.row.upper, v, false))
                            displayList.change(line.row.chName, "lower", v)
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

    Element.MyButton {
        id: zeroButton
        objectName: "zeroButton"
        // A zero during a run shifts the values it records.
        readonly property bool runLocked: true
        enabled: !root.isbegins
        visible: !displayList.pulseRows
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 120
        height: 32
        text: qsTr("Zero Adjust")
        onClicked: root.zero()
    }
}
