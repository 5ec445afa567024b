import QtQuick 2.12
import "../Component" as Element

// A choice box of the channel pages. It shows `value` (a text of `choices`,
// or with byIndex the position itself) and tells the page the user's choice
// through `chosen`; when the stored value does not follow (a refused
// change), it goes back to showing the stored value.
Element.MyComobox {
    id: box

    property var choices: []
    // What the entries read on screen, one per choice; the choices
    // themselves when not given.
    property var shown: choices
    property var value
    property bool byIndex: false

    signal chosen(int index, string text)

    // The words the choice lists show, for the translation.
    readonly property var words: [
        QT_TRANSLATE_NOOP("ChannelComponent", "Individual"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Unit1"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Unit2"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Unit3"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Unit4"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Remote1"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Remote2"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Remote3"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Remote4"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Remote5"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Remote6"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Remote7"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Pulse"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Voltage"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Tc"),
        QT_TRANSLATE_NOOP("ChannelComponent", "RTD"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Humidity"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Resistance"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Count"),
        QT_TRANSLATE_NOOP("ChannelComponent", "RevSpd"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Logic"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Addition"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Instant"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Start"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Trigger"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Position"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Upper/Lower"),
        QT_TRANSLATE_NOOP("ChannelComponent", "3-Wire"),
        QT_TRANSLATE_NOOP("ChannelComponent", "4-Wire"),
        QT_TRANSLATE_NOOP("ChannelComponent", "Internal"),
        QT_TRANSLATE_NOOP("ChannelComponent", "External")
    ]

    function translated(list) {
        var out = []
        if (!list)
            return out
        for (var i = 0; i < list.length; ++i)
            out.push(qsTranslate("ChannelComponent", String(list[i])))
        return out
    }

    function sync() {
        var index = -1
        if (byIndex) {
            index = (value === undefined || value === null) ? -1 : Number(value)
        } else if (choices) {
            for (var i = 0; i < choices.length; ++i) {
                if (choices[i] == value) {
                    index = i
                    break
                }
            }
        }
        currentIndex = index >= 0 && index < count ? index : -1
    }

    model: iscolor ? choices : translated(shown)
    // A new model resets the box to its first entry.
    onModelChanged: Qt.callLater(sync)
    onValueChanged: sync()
    onCountChanged: sync()
    onActivated: {
        if (choices && index >= 0 && index < choices.length)
            chosen(index, String(choices[index]))
        Qt.callLater(sync)
    }
    Component.onCompleted: sync()
}
