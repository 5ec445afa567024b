import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The save settings: the auto save (path, names, wave data, numeric
// results) and the manual save, on two tabs; the front panel's unit keys move
// between them.
Rectangle {
    id: page
    objectName: "savePage"
    color: "#E6EBED"

    // The opener shows `url` instead (the file page that chooses a path).
    signal leaveRequested(string url)

    function stepTab(step) {
        var index = tabs.currentIndex + step
        if (index >= 0 && index < tabs.count)
            tabs.currentIndex = index
    }

    // The folder chosen on the file page comes back through the root
    // signal toExcrouter, which SaveControl takes: this page is not there
    // while the file page is shown.

    TabBar {
        id: tabs
        objectName: "saveTabs"
        x: 20
        y: 10
        width: 400
        // The tab is kept while the file page chooses a folder.
        currentIndex: root.saveIndex
        onCurrentIndexChanged: root.saveIndex = currentIndex
        TabButton {
            objectName: "autoTab"
            text: qsTr("Auto Save")
            font.family: root.font
        }
        TabButton {
            objectName: "manualTab"
            text: qsTr("Manual Save")
            font.family: root.font
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: tabs.y + tabs.height + 10
        contentHeight: tabs.currentIndex === 0 ? autoColumn.height : manual.height
        clip: true

        Column {
            id: autoColumn
            visible: tabs.currentIndex === 0
            x: 20
            spacing: 10
            AutoSave { onLeaveRequested: page.leaveRequested(url) }
            AutoWaveData {}
            AutoNumeric {}
        }
        ManualSave {
            id: manual
            x: 20
            visible: tabs.currentIndex === 1
            onLeaveRequested: page.leaveRequested(url)
        }
    }

    // A locked control touched during a run or monitor mode: "Save" is
    // answered by the manual save itself, the auto save's settings that the
    // run took at its start by the save control.
    Element.RunLockGuard {
        objectName: "saveRunLock"
        flickable: flick
        onRefused: {
            if (item.objectName === "manualSaveButton")
                root.savemanual()
            else
                SaveControl.promptRunLock()
        }
    }

    Connections {
        target: ScreenControl
        onSigUnitAdd: page.stepTab(1)
        onSigUnitSub: page.stepTab(-1)
    }
}
