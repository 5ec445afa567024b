import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
import "../ChannelComponent" as Channel

// The eight alarm numbers: each one's colour and how many samples in a row
// must hit before it alarms.
Flickable {
    id: numbers
    objectName: "alarmNumbers"

    readonly property int rowHeight: 36
    // Hits per filter index.
    readonly property var filters: ["OFF", "2", "5", "10", "20", "50", "100", "200", "500", "1000"]

    function entry(index) {
        var array = AlarmControl.alarm1To8
        return array && index < array.length ? array[index] : ({})
    }

    contentHeight: content.height + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: Element.MyScrollBar {}

    Column {
        id: content
        x: 10
        y: 10
        spacing: 10

        Row {
            spacing: 10
            Element.MyLabel { width: 100; height: numbers.rowHeight; txt: qsTr("Alarm") }
            Element.MyLabel { width: 160; height: numbers.rowHeight; txt: qsTr("Color") }
            Element.MyLabel { width: 160; height: numbers.rowHeight; txt: qsTr("Filter") }
        }

        Repeater {
            model: 8
            Row {
                id: numberRow
                readonly property int number: index
                readonly property var settings: numbers.entry(number)
                spacing: 10
                Element.MyLabel {
                    width: 100
                    height: numbers.rowHeight
                    isSubtag: true
                    txt: "ALM" + (numberRow.number + 1)
                }
                Channel.ChannelChoice {
                    objectName: "colorBox_" + numberRow.number
                    width: 160
                    height: numbers.rowHeight
                    iscolor: true
                    choices: root.allcolor
                    value: numberRow.settings.color === undefined ? "" : numberRow.settings.color
                    onChosen: root.changealms(numberRow.number, "color", text)
                }
                Channel.ChannelChoice {
                    objectName: "filterBox_" + numberRow.number
                    width: 160
                    height: numbers.rowHeight
                    byIndex: true
                    choices: numbers.filters
                    shown: [qsTr("OFF")].concat(numbers.filters.slice(1))
                    value: numberRow.settings.filter === undefined ? 0 : numberRow.settings.filter
                    onChosen: root.changealms(numberRow.number, "filter", index)
                }
            }
        }
    }
}
