import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../Component/EntryCheck.js" as Entry

// How the channel on the "Individual" page is drawn: zoom and zero position,
// or the upper and lower end of its scale. A logic channel has no scale.
Column {
    id: panel
    objectName: "cardOneDisplay"

    property int labelWidth: 150
    property int fieldWidth: 200
    property int rowHeight: 36

    readonly property bool byPosition: ChannelControl.displayType === 0
    // A rotation speed is shown in the units of its range.
    readonly property string unitText: ChannelControl.inputTypeIndex === "RevSpd"
                                       ? ChannelControl.range : ChannelControl.displayUnit

    visible: ChannelControl.inputTypeIndex !== "Logic" && ChannelControl.unitName !== ""
    spacing: 10

    Element.MyLabel {
        width: panel.labelWidth * 2 + panel.fieldWidth + 20
        height: panel.rowHeight
        isSubtag: true
        txt: qsTr("Display")
    }

    Row {
        spacing: 10
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Type")
        }
        ChannelChoice {
            objectName: "displayTypeBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            byIndex: true
            // The 1-5V range has its own fixed scale.
            enabled: ChannelControl.range !== "1-5V"
            choices: ["Position", "Upper/Lower"]
            value: ChannelControl.displayType === 0 ? 0 : 1
            onChosen: ChannelControl.displayType = index
        }
    }

    Row {
        spacing: 10
        visible: panel.byPosition
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Zoom")
        }
        ChannelChoice {
            objectName: "zoomBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allZoom
            value: ChannelControl.zoom
            onChosen: ChannelControl.zoom = text
        }
    }

    Row {
        spacing: 10
        visible: panel.byPosition
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Zero Position")
        }
        Element.MyTextInput {
            objectName: "zeroPosInput"
            width: panel.fieldWidth
            height: panel.rowHeight
            unit: "%"
            controltext: ChannelControl.zeroPos + "%"
            onTextValChange: {
                var v = root.verification(inputVal, true, false, 100, 0, "", "%", true)
                if (v !== "")
                    ChannelControl.zeroPos = parseInt(String(v).replace("%", ""))
            }
        }
    }

    Row {
        spacing: 10
        visible: !panel.byPosition
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Upper")
        }
        Element.MyTextInput {
            objectName: "upperInput"
            width: panel.fieldWidth
            height: panel.rowHeight
            unit: panel.unitText
            controltext: root.transExponential(String(ChannelControl.upperLimit), "") + panel.unitText
            // The scale's upper end must stay above its lower end.
            onTextValChange: {
                var v = Entry.typedNumber(inputVal, panel.unitText, "")
                if (v !== undefined && Entry.inOrder(v, ChannelControl.lowerLimit, false))
                    ChannelControl.upperLimit = v
            }
        }
    }

    Row {
        spacing: 10
        visible: !panel.byPosition
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Lower")
        }
        Element.MyTextInput {
            objectName: "lowerInput"
            width: panel.fieldWidth
            height: panel.rowHeight
            unit: panel.unitText
            controltext: root.transExponential(String(ChannelControl.lowerLimit), "") + panel.unitText
            onTextValChange: {
                var v = Entry.typedNumber(inputVal, panel.unitText, "")
                if (v !== undefined && Entry.inOrder(ChannelControl.upperLimit, v, false))
                    ChannelControl.lowerLimit = v
            }
        }
    }
}
