import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// The setup of a wave channel of type 1 to 4 (aggregation, simple average,
// moving average, integration): its source channel and when it restarts,
// or, for the moving average, how many points it spans.
Popup {
    id: simple

    // The formula type being set up, 1 to 4.
    property int typeIndex: 1
    readonly property var typeNames: ["Four Arithmetic", "Aggregation", "Simple Average",
        "Moving Average", "Integration"]
    readonly property string typeName: typeNames[typeIndex] === undefined ? "" : typeNames[typeIndex]
    readonly property bool isMoving: typeIndex === 3
    // The setup being edited: a copy of the control's, applied at once.
    property var args: ({})
    readonly property int rowHeight: 34

    function number(key) {
        return args[key] === undefined ? 0 : args[key]
    }

    function set(key, value) {
        var copy = JSON.parse(JSON.stringify(args))
        copy[key] = value
        args = copy
    }

    function enterNumber(key, inputVal, max, min) {
        var v = root.verification(inputVal, true, false, max, min, "", "", true)
        if (v !== "")
            set(key, parseInt(v))
    }

    width: 640
    height: isMoving ? 260 : 400
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: args = JSON.parse(JSON.stringify(OperationControl.configFormulaArgs))

    background: Rectangle {
        radius: 6
        color: "#D8E1E4"
        border.color: "#216d8c"
    }

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        Text {
            objectName: "simpleTitle"
            text: qsTr("%1 Setup").arg(qsTranslate("Formula", simple.typeName))
            color: "#001F3D"
            font.family: root.font
            font.pointSize: 12
        }

        Row {
            spacing: 10
            Element.MyLabel { width: 180; height: simple.rowHeight; txt: qsTr("CH") }
            Channel.ChannelChoice {
                objectName: "sourceBox"
                width: 200
                height: simple.rowHeight
                choices: simple.args.allChName === undefined ? [] : simple.args.allChName
                value: simple.args.chName
                onChosen: {
                    simple.set("chName", text)
                    simple.set("chNameIndex", index)
                }
            }
        }

        Row {
            spacing: 10
            visible: !simple.isMoving
            Element.MyLabel { width: 180; height: simple.rowHeight; txt: qsTr("Reset Start Time") }
            Channel.ChannelChoice {
                objectName: "resetStartBox"
                width: 200
                height: simple.rowHeight
                byIndex: true
                choices: ["OFF", "Trigger position"]
                shown: [qsTr("OFF"), qsTr("Trigger position")]
                value: simple.number("resetStart") === 0 ? 0 : 1
                onChosen: simple.set("resetStart", index)
            }
        }

        Row {
            spacing: 10
            visible: !simple.isMoving
            Element.MyLabel { width: 180; height: simple.rowHeight; txt: qsTr("Reset Time") }
            Channel.ChannelChoice {
                objectName: "resetTimeBox"
                width: 200
                height: simple.rowHeight
                byIndex: true
                choices: ["Disable", "Enable", "Time"]
                shown: [qsTr("Disable"), qsTr("Enable"), qsTr("Time")]
                value: simple.number("resetTime")
                onChosen: simple.set("resetTime", index)
            }
        }

        Row {
            spacing: 10
            visible: !simple.isMoving
            Element.MyLabel { width: 180; height: simple.rowHeight; txt: qsTr("Reference Time") }
            Repeater {
                model: [{ key: "referenceTimeHour", label: qsTr("Hour"), max: 23 },
                    { key: "referenceTimeMin", label: qsTr("Min"), max: 59 }]
                Row {
                    spacing: 4
                    Element.MyTextInput {
                        objectName: modelData.key
                        width: 70
                        height: simple.rowHeight
                        controltext: String(simple.number(modelData.key))
                        onTextValChange: simple.enterNumber(modelData.key, inputVal, modelData.max, 0)
                    }
                    Text {
                        height: simple.rowHeight
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.label
                        font.family: root.font
                        font.pointSize: 10
                    }
                }
            }
        }

        Row {
            spacing: 10
            visible: !simple.isMoving
            Element.MyLabel { width: 180; height: simple.rowHeight; txt: qsTr("Reset Interval") }
            Repeater {
                model: [{ key: "resetIntervalDay", label: qsTr("Day"), max: 365 },
                    { key: "resetIntervalHour", label: qsTr("Hour"), max: 23 },
                    { key: "resetIntervalMin", label: qsTr("Min"), max: 59 }]
                Row {
                    spacing: 4
                    Element.MyTextInput {
                        objectName: modelData.key
                        width: 70
                        height: simple.rowHeight
                        controltext: String(simple.number(modelData.key))
                        onTextValChange: simple.enterNumber(modelData.key, inputVal, modelData.max, 0)
                    }
                    Text {
                        height: simple.rowHeight
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.label
                        font.family: root.font
                        font.pointSize: 10
                    }
                }
            }
        }

        Row {
            spacing: 10
            visible: simple.isMoving
            Element.MyLabel { width: 180; height: simple.rowHeight; txt: qsTr("Number of Points") }
            Element.MyTextInput {
                objectName: "numberPoint"
                width: 200
                height: simple.rowHeight
                controltext: String(simple.number("numberPoint"))
                onTextValChange: simple.enterNumber("numberPoint", inputVal, 1000, 1)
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
            var chName = OperationControl.chNameOfFormula
            OperationControl.configFormulaArgs = simple.args
            root.waveformchange(chName, "Formula", simple.typeName + "(" + simple.args.chName + ")")
            OperationControl.pageField = "Formula"
            simple.close()
        }
    }
}
