import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// One row per wave channel: switch, colour, the scale's upper and lower end
// and the unit shown.
Item {
    id: displayPage
    objectName: "waveDisplayPage"

    readonly property int rowHeight: 34

    // Sends one edit; the rows are read again once the row that made it is
    // done (reading them makes every row anew).
    function change(chName, label, value) {
        root.waveformchange(chName, label, value)
        reload.start()
    }

    Timer {
        id: reload
        interval: 1
        onTriggered: OperationControl.pageField = "Display"
    }

    Row {
        id: head
        spacing: 6
        Repeater {
            model: [
                { w: 80, t: qsTr("CH") }, { w: 130, t: qsTr("Switch") }, { w: 120, t: qsTr("Color") },
                { w: 300, t: qsTr("Upr/Lwr") }, { w: 150, t: qsTr("Unit") }
            ]
            Element.MyLabel {
                width: modelData.w
                height: displayPage.rowHeight
                txt: modelData.t
            }
        }
    }

    ListView {
        id: list
        objectName: "displayList"
        anchors {
            left: parent.left
            right: parent.right
            top: head.bottom
            topMargin: 6
            bottom: parent.bottom
        }
        clip: true
        spacing: 6
        // Rows are made when they come into view, at once, not ahead of
        // time in the background: reading the rows again after an edit
        // drops them all, and a row dropped half made (its choice box's
        // popup) takes the program down.
        cacheBuffer: 0
        model: OperationControl.waveCalcDisplay
        ScrollBar.vertical: Element.MyScrollBar {}
        delegate: Row {
            id: displayRow
            readonly property var entry: modelData
            objectName: "displayRow_" + entry.chName
            spacing: 6

            Element.MyLabel {
                width: 80
                height: displayPage.rowHeight
                isSubtag: true
                txt: displayRow.entry.chName
            }
            Element.MySwitch {
                objectName: "switch"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                opacity: enabled ? 1 : 0.5
                width: 130
                height: displayPage.rowHeight
                checked: displayRow.entry["switch"] === true
                onToggled: root.waveformchange(displayRow.entry.chName, "Switch", checked)
            }
            Channel.ChannelChoice {
                objectName: "color"
                width: 120
                height: displayPage.rowHeight
                iscolor: true
                choices: root.allcolor
                value: typeof displayRow.entry.color === "number" && displayRow.entry.color >= 0
                       ? root.allcolor[displayRow.entry.color] : displayRow.entry.color
                onChosen: displayPage.change(displayRow.entry.chName, "Color", text)
            }
            Repeater {
                model: [{ key: "upper", label: "Upper" }, { key: "lower", label: "Lower" }]
                Element.MyTextInput {
                    objectName: modelData.key
                    width: 147
                    height: displayPage.rowHeight
                    controltext: displayRow.entry[modelData.key] === undefined ? ""
                               : root.transExponential(String(displayRow.entry[modelData.key]), "")
                    onTextValChange: {
                        var v = root.verification(inputVal, false, true, "", "", "", "", true)
                        if (v !== "")
                            displayPage.change(displayRow.entry.chName, modelData.label, Number(v))
                    }
                }
            }
            Element.MyTextInput {
                objectName: "units"
                width: 150
                height: displayPage.rowHeight
                maxLen: 10
                controltext: displayRow.entry.units === undefined ? "" : displayRow.entry.units
                onTextValChange: displayPage.change(displayRow.entry.chName, "Unit", inputVal)
            }
        }
    }

    // A touch on a locked setting of the rows says why; a drag scrolls them.
    Element.RunLockGuard {
        flickable: list
        onRefused: OperationControl.promptRunLock()
    }
}
