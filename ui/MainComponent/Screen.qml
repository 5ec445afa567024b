import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The page area of the main screen: the waveform, the value table, both, or
// the alarm list by the display choice, the elapsed time or the cursor or
// calculation heads above them, and the prompts of the value pages.
//
// The waveform page stays loaded while the alarm list shows: its waveform
// item "waveObj" is the one start-up handed to the controls, which keep
// pointers to it for the life of the window.
Item {
    id: screen
    objectName: "mainScreenArea"

    // 0 "Wave", 1 "Value", 2 "Wave+Value", 3 "Alarm".
    property int displayIndex: 2
    readonly property bool showWarning: displayIndex === 3
    readonly property int headType: WaveControl.numDisplayType
    readonly property bool promptOpen: checkErrorPopup.visible || emptyPopup.visible
                                       || limitPopup.visible || monitorPopup.visible

    // The key filter leaves the panel keys alone while a prompt is open.
    onPromptOpenChanged: ScreenControl.uiPrompt = promptOpen
    Component.onDestruction: ScreenControl.uiPrompt = false

    Rectangle {
        id: head
        objectName: "screenHead"
        width: parent.width
        height: root.isFullScreen ? 0 : 30
        visible: !root.isFullScreen
        color: "#0B2A47"

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 24

            Text {
                objectName: "instantTime"
                visible: screen.headType === 0
                text: ScreenControl.instantTime
                color: "white"
                font.family: root.font
                font.pixelSize: 14
            }
            Text {
                objectName: "ATime"
                visible: screen.headType === 1
                text: WaveControl.ATime
                color: "white"
                font.family: root.font
                font.pixelSize: 14
            }
            Text {
                objectName: "BTime"
                visible: screen.headType === 1
                text: WaveControl.BTime
                color: "white"
                font.family: root.font
                font.pixelSize: 14
            }
            Repeater {
                model: screen.headType === 2 ? 10 : 0
                delegate: Text {
                    objectName: "Calc" + (index + 1)
                    text: qsTr("Calc%1").arg(index + 1)
                    color: "white"
                    font.family: root.font
                    font.pixelSize: 14
                }
            }
        }
    }

    Item {
        id: pageArea
        anchors.top: head.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        WaveValue {
            id: waveValue
            anchors.fill: parent
            visible: !screen.showWarning
            displayIndex: screen.showWarning ? 2 : screen.displayIndex
        }
        Loader {
            objectName: "warningLoader"
            anchors.fill: parent
            active: screen.showWarning
            source: "qrc:/ui/MainComponent/Warning.qml"
        }
    }

    // The messages of the value pages and of the monitor button, raised
    // through the root window; a touch closes them, and so does the Stop key.
    function closePrompt() {
        var closed = false
        for (var popup of [checkErrorPopup, emptyPopup, limitPopup, monitorPopup]) {
            if (popup.visible) {
                popup.close()
                closed = true
            }
        }
        return closed
    }
    Connections {
        target: ScreenControl
        onSigCloseMessage: screen.closePrompt()
    }

    MessagePopup {
        id: checkErrorPopup
        objectName: "checkErrorPopup"
        visible: root.showcheckerror
        onClosed: {
            root.showcheckerror = false
            root.checkErrorText = ""
        }
        text: qsTr("Verification failed！")
              + (root.checkErrorText !== "" ? "\n" + root.checkErrorText : "")
    }
    MessagePopup {
        id: emptyPopup
        objectName: "emptyPopup"
        visible: root.showisempty
        onClosed: root.showisempty = false
        text: qsTr("Value cannot be empty！")
    }
    MessagePopup {
        id: limitPopup
        objectName: "limitPopup"
        visible: root.showpup
        onClosed: root.showpup = false
        text: qsTr("The upper limit must be greater than the lower limit！")
    }
    MessagePopup {
        id: monitorPopup
        objectName: "monitorPopup"
        visible: root.monitorPopup
        onClosed: root.monitorPopup = false
        text: qsTr("Cannot enter monitoring mode during measurement！")
    }

    // The levels a range change moved onto the channel's new limits, by
    // trigger condition and alarm number, alarms that lost the same levels
    // taken together: "Start: upper, lower; ALM1-ALM8: upper, lower".
    function movedLevels(keys) {
        var fields = ["Level", "Upper", "Lower"]
        var names = [qsTr("level"), qsTr("upper"), qsTr("lower")]
        var groups = []
        var owners = ["start", "stop"]
        for (var n = 1; n <= 8; ++n)
            owners.push("alarm" + n)
        for (var i = 0; i < owners.length; ++i) {
            var moved = []
            for (var f = 0; f < fields.length; ++f) {
                if (keys.indexOf(owners[i] + fields[f]) >= 0)
                    moved.push(names[f])
            }
            if (moved.length === 0)
                continue
            var text = moved.join(", ")
            var last = groups.length > 0 ? groups[groups.length - 1] : null
            if (i >= 2 && last !== null && last.alarm === i - 1 && last.text === text) {
                last.alarm = i
            } else {
                groups.push({ first: i, alarm: i >= 2 ? i : -1, text: text })
            }
        }
        return groups.map(function (g) {
            var who = g.first === 0 ? qsTr("Start") : g.first === 1 ? qsTr("Stop")
                    : "ALM" + (g.first - 1) + (g.alarm > g.first ? "-ALM" + (g.alarm - 1) : "")
            return who + ": " + g.text
        }).join("; ")
    }

    // What one change moved, channel by channel (a copy to several
    // channels tells of each), in one notice; the next change starts anew.
    property var movedNotices: []
    function endMovedNotices() {
        movedNotices = []
    }

    Connections {
        target: ChannelControl
        onSigLevelsToLimits: {
            var text = copied
                    ? qsTr("%1: copied levels outside its range were set to its limits (%2 to %3).")
                    : qsTr("%1: levels outside its new range were set to its limits (%2 to %3).")
            screen.movedNotices.push(text.arg(chName)
                    .arg(root.transExponential(String(lower), "") + units)
                    .arg(root.transExponential(String(upper), "") + units)
                    + "\n" + screen.movedLevels(levels))
            root.noticeText = screen.movedNotices.join("\n")
            Qt.callLater(screen.endMovedNotices)
        }
    }
}
