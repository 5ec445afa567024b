import QtQuick 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel
import "../Component/EntryCheck.js" as Entry

// One condition of the chosen channel, the start condition unless `prefix`
// says "stop": its switch, a level with an edge or a window.
Column {
    id: condition

    property string prefix: "start"
    property string title: qsTr("Start Condition")

    readonly property var args: TriggerControl.setupData
    readonly property string units: args.units === undefined ? "" : args.units
    readonly property bool isWindow: args[prefix + "Type"] !== undefined && args[prefix + "Type"] !== 0

    readonly property int labelWidth: 150
    readonly property int fieldWidth: 200
    readonly property int rowHeight: 36

    function value(key) {
        var v = args[prefix + key]
        return v === undefined ? "" : v
    }

    function levelText(key) {
        var v = value(key)
        return v === "" ? "" : root.transExponential(String(v), "") + units
    }

    // A level or window edge within the channel's limits, a window's upper
    // edge not below its lower one; anything else is refused with a prompt.
    function enterLevel(key, inputVal) {
        var v = Entry.typedNumber(inputVal, units, args.decimalsPlace)
        if (v === undefined || !Entry.withinLimits(v, args.lowerLimit, args.upperLimit, units)
                || !Entry.edgeInOrder(key, v, args[prefix + "Upper"], args[prefix + "Lower"]))
            return
        setting.change(prefix + key, v)
    }

    spacing: 10

    Element.MyLabel {
        width: condition.labelWidth * 2 + condition.fieldWidth + 20
        height: condition.rowHeight
        isSubtag: true
        txt: condition.title
    }

    Row {
        spacing: 10
        Element.MyLabel {
            width: condition.labelWidth
            height: condition.rowHeight
            txt: qsTr("Switch")
        }
        Element.MySwitch {
            objectName: condition.prefix + "Switch"
            height: condition.rowHeight
            checked: condition.value("Switch") === true
            onToggled: {
                setting.change(condition.prefix + "Switch", checked)
                checked = Qt.binding(function () { return condition.value("Switch") === true })
            }
        }
    }

    Row {
        spacing: 10
        Element.MyLabel {
            width: condition.labelWidth
            height: condition.rowHeight
            txt: qsTr("Type")
        }
        Channel.ChannelChoice {
            objectName: condition.prefix + "TypeBox"
            width: condition.fieldWidth
            height: condition.rowHeight
            byIndex: true
            choices: ["Level", "Window"]
            shown: [qsTr("Level"), qsTr("Window")]
            value: condition.isWindow ? 1 : 0
            onChosen: setting.change(condition.prefix + "Type", index)
        }
    }

    Row {
        spacing: 10
        visible: !condition.isWindow
        Element.MyLabel {
            width: condition.labelWidth
            height: condition.rowHeight
            txt: qsTr("Slope")
        }
        Channel.ChannelChoice {
            objectName: condition.prefix + "SlopBox"
            width: condition.fieldWidth
            height: condition.rowHeight
            byIndex: true
            choices: ["Rising", "Falling"]
            shown: [qsTr("Rising"), qsTr("Falling")]
            value: condition.value("Slop") === 0 ? 0 : 1
            onChosen: setting.change(condition.prefix + "Slop", index)
        }
    }

    Row {
        spacing: 10
        visible: !condition.isWindow
        Element.MyLabel {
            width: condition.labelWidth
            height: condition.rowHeight
            txt: qsTr("Level")
        }
        Element.MyTextInput {
            objectName: condition.prefix + "LevelInput"
            width: condition.fieldWidth
            height: condition.rowHeight
            unit: condition.units
            controltext: condition.levelText("Level")
            onTextValChange: condition.enterLevel("Level", inputVal)
        }
    }

    Row {
        spacing: 10
        visible: condition.isWindow
        Element.MyLabel {
            width: condition.labelWidth
            height: condition.rowHeight
            txt: qsTr("State")
        }
        Channel.ChannelChoice {
            objectName: condition.prefix + "StateBox"
            width: condition.fieldWidth
            height: condition.rowHeight
            byIndex: true
            choices: ["IN", "OUT"]
            shown: [qsTr("IN"), qsTr("OUT")]
            value: condition.value("State") === 0 ? 0 : 1
            onChosen: setting.change(condition.prefix + "State", index)
        }
    }

    Row {
        spacing: 10
        visible: condition.isWindow
        Element.MyLabel {
            width: condition.labelWidth
            height: condition.rowHeight
            txt: qsTr("Upper")
        }
        Element.MyTextInput {
            objectName: condition.prefix + "UpperInput"
            width: condition.fieldWidth
            height: condition.rowHeight
            unit: condition.units
            controltext: condition.levelText("Upper")
            onTextValChange: condition.enterLevel("Upper", inputVal)
        }
    }

    Row {
        spacing: 10
        visible: condition.isWindow
        Element.MyLabel {
            width: condition.labelWidth
            height: condition.rowHeight
            txt: qsTr("Lower")
        }
        Element.MyTextInput {
            objectName: condition.prefix + "LowerInput"
            width: condition.fieldWidth
            height: condition.rowHeight
            unit: condition.units
            controltext: condition.levelText("Lower")
            onTextValChange: condition.enterLevel("Lower", inputVal)
        }
    }
}
