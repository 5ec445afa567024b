import QtQuick 2.12

// The channel switches of a list page, one per row. Switching a channel
// sends no new row, so the page keeps the state it switched; a row that
// comes with changed settings, and a list read again, bring the stored
// state.
Item {
    id: states

    // The display rows instead of the input rows.
    property bool display: false
    property var on: []
    property var seen: []

    function rows() {
        return display ? ChannelControl.allDisplayDataChanged : ChannelControl.allInputDataChanged
    }

    function readAll() {
        seen = []
        on = []
        follow()
    }

    function follow() {
        var list = rows()
        var nextOn = on.slice(0, list.length)
        var nextSeen = seen.slice(0, list.length)
        for (var i = 0; i < list.length; ++i) {
            var text = JSON.stringify(list[i])
            if (text !== nextSeen[i]) {
                nextSeen[i] = text
                nextOn[i] = list[i]["switch"] === true
            }
        }
        seen = nextSeen
        on = nextOn
    }

    function set(index, value) {
        var next = on.slice()
        next[index] = value
        on = next
    }

    function allOn() {
        if (on.length === 0)
            return false
        for (var i = 0; i < on.length; ++i) {
            if (on[i] !== true)
                return false
        }
        return true
    }

    Component.onCompleted: readAll()

    Connections {
        target: ChannelControl
        onSigAllInputData: if (!states.display) states.readAll()
        onSigAllInputDataChanged: if (!states.display) states.follow()
        onSigAllDisplayData: if (states.display) states.readAll()
        onSigAllDisplayDataChanged: if (states.display) states.follow()
    }
}
