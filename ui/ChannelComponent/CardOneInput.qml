import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The input settings of the channel on the "Individual" page; the rows shown
// follow its input type.
Column {
    id: panel
    objectName: "cardOneInput"

    // The unit was set up with these at the start of a run: they stay while
    // it is active (the channel page's RunLockGuard says why on a touch).
    readonly property bool runLocked: true
    enabled: !root.isbegins
    opacity: enabled ? 1 : 0.5

    property int labelWidth: 150
    property int fieldWidth: 200
    property int rowHeight: 36

    readonly property string kind: ChannelControl.inputTypeIndex
    readonly property bool isTc: kind === "Tc"
    readonly property bool isRtd: kind === "RTD"
    readonly property bool isCount: kind === "Count"
    readonly property bool isRevSpd: kind === "RevSpd"
    readonly property bool isLogic: kind === "Logic"
    readonly property bool isPulse: isCount || isRevSpd || isLogic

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
        for (var i = 0; i < list.length; ++i)
            out.push(rangeText(list[i]))
        return out
    }

    spacing: 10

    Element.MyLabel {
        width: panel.labelWidth * 2 + panel.fieldWidth + 20
        height: panel.rowHeight
        isSubtag: true
        txt: qsTr("Input")
    }

    Row {
        spacing: 10
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Input")
        }
        ChannelChoice {
            objectName: "inputBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allInput
            value: ChannelControl.inputTypeIndex
            onChosen: ChannelControl.inputTypeIndex = text
        }
    }

    Row {
        spacing: 10
        visible: panel.isTc || panel.isRtd
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Type")
        }
        ChannelChoice {
            objectName: "typeBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allType
            value: ChannelControl.type
            onChosen: ChannelControl.type = text
        }
    }

    Row {
        spacing: 10
        visible: !panel.isLogic
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Range")
        }
        ChannelChoice {
            objectName: "rangeBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allRange
            shown: panel.rangeTexts(ChannelControl.allRange)
            value: ChannelControl.range
            onChosen: ChannelControl.range = text
        }
        Text {
            visible: panel.kind === "Humidity"
            height: panel.rowHeight
            verticalAlignment: Text.AlignVCenter
            color: "#001F3D"
            font.family: root.font
            font.pointSize: 10
            text: qsTr("Measurable range 5%rh to 95%rh")
        }
    }

    Row {
        spacing: 10
        visible: panel.isTc
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Burn Out")
        }
        Element.MySwitch {
            objectName: "burnOutSwitch"
            height: panel.rowHeight
            checked: ChannelControl.burnOut
            onToggled: {
                ChannelControl.burnOut = checked
                checked = Qt.binding(function () { return ChannelControl.burnOut })
            }
        }
    }

    Row {
        spacing: 10
        visible: panel.isTc
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("RJC")
        }
        ChannelChoice {
            objectName: "rjcBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            byIndex: true
            choices: ["Internal", "External"]
            value: ChannelControl.rjc
            onChosen: ChannelControl.rjc = index
        }
    }

    Row {
        spacing: 10
        visible: panel.isRtd
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Wiring Method")
        }
        ChannelChoice {
            objectName: "wiringBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            byIndex: true
            choices: ["3-Wire", "4-Wire"]
            value: ChannelControl.wiringMethod
            onChosen: ChannelControl.wiringMethod = index
        }
    }

    Row {
        spacing: 10
        visible: panel.isCount
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Count Mode")
        }
        ChannelChoice {
            objectName: "countModeBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allCountMethod
            value: ChannelControl.countMethod
            onChosen: ChannelControl.countMethod = text
        }
    }

    Row {
        spacing: 10
        visible: panel.isCount
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Timing")
        }
        ChannelChoice {
            objectName: "timingBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allTiming
            value: ChannelControl.timing
            onChosen: ChannelControl.timing = text
        }
    }

    Row {
        spacing: 10
        visible: panel.isRevSpd
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Pulse/rev")
        }
        Element.MyTextInput {
            objectName: "pulseCountInput"
            width: panel.fieldWidth
            height: panel.rowHeight
            controltext: String(ChannelControl.pulseCount)
            onTextValChange: {
                var v = root.verification(inputVal, true, false, 65535, 1, "", "", true)
                if (v !== "")
                    ChannelControl.pulseCount = Number(v)
            }
        }
    }

    Row {
        spacing: 10
        visible: panel.isRevSpd
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Smoothing")
        }
        Element.MyTextInput {
            objectName: "smoothingInput"
            width: panel.fieldWidth
            height: panel.rowHeight
            controltext: String(ChannelControl.smoothing)
            onTextValChange: {
                var v = root.verification(inputVal, true, false, 255, 1, "", "", true)
                if (v !== "")
                    ChannelControl.smoothing = Number(v)
            }
        }
    }

    Row {
        spacing: 10
        visible: panel.isCount || panel.isRevSpd
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Slope")
        }
        ChannelChoice {
            objectName: "slopeBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allSlope
            value: ChannelControl.slope
            onChosen: ChannelControl.slope = text
        }
    }

    Row {
        spacing: 10
        visible: panel.isPulse
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Threshold")
        }
        ChannelChoice {
            objectName: "thresholdBox"
            width: panel.fieldWidth
            height: panel.rowHeight
            choices: ChannelControl.allThreshold
            value: ChannelControl.threshold
            onChosen: ChannelControl.threshold = text
        }
    }

    Row {
        spacing: 10
        visible: panel.isPulse
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Filter")
        }
        Element.MySwitch {
            objectName: "filterSwitch"
            height: panel.rowHeight
            checked: ChannelControl.filter
            onToggled: {
                ChannelControl.filter = checked
                checked = Qt.binding(function () { return ChannelControl.filter })
            }
        }
    }

    Row {
        spacing: 10
        visible: panel.isCount
        Element.MyLabel {
            width: panel.labelWidth
            height: panel.rowHeight
            txt: qsTr("Reset")
        }
        Element.MySwitch {
            objectName: "resetSwitch"
            height: panel.rowHeight
            checked: ChannelControl.reset
            onToggled: {
                ChannelControl.reset = checked
                checked = Qt.binding(function () { return ChannelControl.reset })
            }
        }
    }
}
