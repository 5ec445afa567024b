import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The display settings of the waveform: time per division, the horizontal
// axis labels, the channel whose vertical scale is shown, channel labels and
// the numbers beside the waveform.
FocusScope {
    id: page
    objectName: "waveDisplayPage"

    property int labelWidth: 260
    property int fieldWidth: 200
    property int rowHeight: 36

    Column {
        x: 30
        y: 20
        spacing: 16

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Time/div")
            }
            Element.MyComobox {
                objectName: "timeDivBox"
                width: page.fieldWidth
                height: page.rowHeight
                focus: true
                model: WaveControl.allTimeDiv
                currentIndex: root.texttoIndex(WaveControl.allTimeDiv, WaveControl.timeDiv)
                onActivated: WaveControl.timeDiv = WaveControl.allTimeDiv[index]
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Display Horizontal axis")
            }
            Repeater {
                model: [QT_TR_NOOP("Time"), QT_TR_NOOP("Date"), QT_TR_NOOP("Data Points")]
                Element.MyRadioButton {
                    objectName: "displayAxis" + index
                    height: page.rowHeight
                    text: qsTr(modelData)
                    checked: WaveControl.displayAxis === index
                    onToggled: WaveControl.displayAxis = index
                }
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Vertical Scale")
            }
            Element.MyComobox {
                objectName: "scaleBox"
                width: page.fieldWidth
                height: page.rowHeight
                model: WaveControl.allScaleName
                currentIndex: root.texttoIndex(WaveControl.allScaleName, WaveControl.scaleName)
                onActivated: WaveControl.scaleName = WaveControl.allScaleName[index]
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("CH Label")
            }
            Element.MySwitch {
                objectName: "chLabelSwitch"
                height: page.rowHeight
                checked: WaveControl.chLabel
                onToggled: WaveControl.chLabel = checked
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: page.labelWidth
                height: page.rowHeight
                txt: qsTr("Numerical display type")
            }
            Repeater {
                model: [QT_TR_NOOP("Instant"), QT_TR_NOOP("Cursor"), QT_TR_NOOP("Numerical Calc")]
                Element.MyRadioButton {
                    objectName: "numDisplayType" + index
                    height: page.rowHeight
                    text: qsTr(modelData)
                    checked: WaveControl.numDisplayType === index
                    onToggled: WaveControl.numDisplayType = index
                }
            }
        }
    }
}
