import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// One row per wave channel: switch, colour, formula type and formula. The
// formula field opens the arithmetic keyboard (four arithmetic) or the
// setup of the other types. While a run or monitor mode is active the switch
// and what a channel computes stay as the run started: they show disabled,
// and the operation page's RunLockGuard says why on a touch.
Item {
    id: formulaPage
    objectName: "formulaPage"

    readonly property int rowHeight: 34
    readonly property var typeNames: ["Four Arithmetic", "Aggregation", "Simple Average",
        "Moving Average", "Integration"]

    function openFormula(chName, type) {
        if (type === 0) {
            OperationControl.chNameOfFourOper = chName
            root.isshowfourkey = true
        } else {
            OperationControl.chNameOfFormula = chName
            simplePopup.typeIndex = type
            simplePopup.open()
        }
    }

    Row {
        id: head
        spacing: 6
        Repeater {
            model: [
                { w: 80, t: qsTr("CH") }, { w: 130, t: qsTr("Switch") }, { w: 120, t: qsTr("Color") },
                { w: 200, t: qsTr("Formula Type") }, { w: 400, t: qsTr("Formula") }
            ]
            Element.MyLabel {
                width: modelData.w
                height: formulaPage.rowHeight
                txt: modelData.t
            }
        }
    }

    ListView {
        id: list
        objectName: "formulaList"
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
        model: OperationControl.waveCalcFormula
        ScrollBar.vertical: Element.MyScrollBar {}
        delegate: Row {
            id: formulaRow
            readonly property var entry: modelData
            readonly property int type: entry.formulaType === undefined ? 0 : entry.formulaType
            objectName: "formulaRow_" + entry.chName
            spacing: 6

            Element.MyLabel {
                width: 80
                height: formulaPage.rowHeight
                isSubtag: true
                txt: formulaRow.entry.chName
            }
            Element.MySwitch {
                objectName: "switch"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                opacity: enabled ? 1 : 0.5
                width: 130
                height: formulaPage.rowHeight
                checked: formulaRow.entry["switch"] === true
                onToggled: root.waveformchange(formulaRow.entry.chName, "Switch", checked)
            }
            Channel.ChannelChoice {
                objectName: "color"
                width: 120
                height: formulaPage.rowHeight
                iscolor: true
                choices: root.allcolor
                value: typeof formulaRow.entry.color === "number" && formulaRow.entry.color >= 0
                       ? root.allcolor[formulaRow.entry.color] : formulaRow.entry.color
                onChosen: {
                    root.waveformchange(formulaRow.entry.chName, "Color", text)
                    reload.start()
                }
            }
            Channel.ChannelChoice {
                objectName: "formulaType"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                opacity: enabled ? 1 : 0.5
                width: 200
                height: formulaPage.rowHeight
                byIndex: true
                choices: formulaPage.typeNames
                shown: [qsTr("Four Arithmetic"), qsTr("Aggregation"), qsTr("Simple Average"),
                    qsTr("Moving Average"), qsTr("Integration")]
                value: formulaRow.type
                onChosen: {
                    root.waveformchange(formulaRow.entry.chName, "Formula Type", index)
                    reload.start()
                }
            }
            Element.MyTextInput {
                objectName: "formula"
                readonly property bool runLocked: true
                enabled: !root.isbegins
                opacity: enabled ? 1 : 0.5
                width: 400
                height: formulaPage.rowHeight
                controlreadOnly: true
                isshowkeyboard: false
                controltext: formulaRow.entry.formula === undefined ? "" : formulaRow.entry.formula
                MouseArea {
                    objectName: "formulaArea"
                    anchors.fill: parent
                    onClicked: formulaPage.openFormula(formulaRow.entry.chName, formulaRow.type)
                }
            }
        }
    }

    Simple {
        id: simplePopup
        objectName: "simplePopup"
        x: (formulaPage.width - width) / 2
        y: 0
    }

    // After an edit the rows are read again, once the row that made it is
    // done: reading them makes every row anew.
    Timer {
        id: reload
        interval: 1
        onTriggered: OperationControl.pageField = "Formula"
    }

    // A touch on a locked setting of the rows says why; a drag scrolls them.
    Element.RunLockGuard {
        flickable: list
        onRefused: OperationControl.promptRunLock()
    }
}
