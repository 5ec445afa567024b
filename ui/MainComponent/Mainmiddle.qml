import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The middle of the main screen: the page area and, on the right, the menu
// of the screen areas. A menu entry opens its area's page over the page
// area and tells the area's control through the root window's signal; an
// area whose page is not part of this build opens nothing.
Item {
    id: middle
    objectName: "mainMiddle"

    property int displayIndex: 2
    // The menu entry the panel's menu key last moved to (-1: none).
    property int selectedIndex: -1
    // The open area (-1: the page area shows).
    property int openIndex: -1
    readonly property bool pageOpen: openIndex >= 0
    readonly property var areas: [
        { name: QT_TR_NOOP("Unit"), page: "qrc:/ui/UnitComponent/Unit.qml", signal: "unitcontrol" },
        { name: QT_TR_NOOP("Measure"), page: "qrc:/ui/MeasureComponent/Measure.qml",
          signal: "measurecontrol" },
        { name: QT_TR_NOOP("Channel"), page: "qrc:/ui/ChannelComponent/Channel.qml",
          signal: "channelcontrol" },
        { name: QT_TR_NOOP("Trigger"), page: "qrc:/ui/TriggerComponent/Trigger.qml",
          signal: "triggercontrol" },
        { name: QT_TR_NOOP("Wave Display"), page: "qrc:/ui/WaveComponent/Wave.qml",
          signal: "wavecontrol" },
        { name: QT_TR_NOOP("Alarm"), page: "qrc:/ui/AlarmComponent/Alarm.qml",
          signal: "alarmcontrol" },
        { name: QT_TR_NOOP("Math"), page: "qrc:/ui/OperationComponent/Operation.qml",
          signal: "operationcontrol" },
        { name: QT_TR_NOOP("Save"), page: "qrc:/ui/SaveComponent/Save.qml", signal: "savecontrol" },
        { name: QT_TR_NOOP("System Setting"), page: "qrc:/ui/SystemSetupComponent/SystemSetup.qml",
          signal: "systemsetupcontrol" },
        { name: QT_TR_NOOP("File"), page: "qrc:/ui/FileComponent/File.qml", signal: "filecontrol" }
    ]

    // The panel's Esc and the main screen's own popups close through it.
    signal escapePressed()

    function areaIndex(name) {
        for (var i = 0; i < areas.length; ++i) {
            if (areas[i].name === name)
                return i
        }
        return -1
    }

    // Opens the area's page; false when this build has no such page.
    function openArea(index) {
        if (index < 0 || index >= areas.length)
            return false
        if (index === openIndex)
            return true
        var component = Qt.createComponent(areas[index].page, Component.PreferSynchronous)
        if (component.status !== Component.Ready) {
            // Only a page that is missing is skipped silently; a broken one
            // says why.
            if (component.status === Component.Error
                    && component.errorString().indexOf("No such file") < 0)
                console.warn(component.errorString())
            return false
        }
        closePage()
        pageLoader.sourceComponent = component
        openIndex = index
        selectedIndex = index
        root[areas[index].signal](true)
        return true
    }

    // Closes the open page; false when none was open.
    function closePage() {
        if (openIndex < 0)
            return false
        var index = openIndex
        openIndex = -1
        pageLoader.sourceComponent = undefined
        root[areas[index].signal](false)
        return true
    }

    // Closes the popup on top over the open page (the key test of the
    // system setup, say) if the page has one open; false when none was.
    function closePagePopup() {
        return pageLoader.item !== null && ScreenControl.closeOpenPopup(pageLoader.item)
    }

    // Esc on the open page: a page that leads back to the page that opened
    // it (the folder chooser opened from Save) goes back as its own
    // "Return" does; any other page closes. False when none was open.
    function leavePage() {
        var page = pageLoader.item
        if (page !== null && typeof page.goBack === "function" && page.goBack())
            return true
        return closePage()
    }

    // The panel's menu key: the selection moves on to the next area, whose
    // page opens when it exists.
    function cycleMenuSelection() {
        selectedIndex = (selectedIndex + 1) % areas.length
        if (!openArea(selectedIndex))
            closePage()
    }

    Connections {
        target: ScreenControl
        onSigKeyOpenSave: middle.openArea(middle.areaIndex("Save"))
        onSigKeyFile: middle.openArea(middle.areaIndex("File"))
        onSigMenuBarCycle: middle.cycleMenuSelection()
        onSigKeyEscape: middle.escapePressed()
        // Monitor mode shows on the main screen itself.
        onSigMonitorState: {
            if (ScreenControl.monitorState)
                middle.closePage()
        }
        // Under remote control nothing stays open for touch.
        onSigRemoteState: {
            if (ScreenControl.remoteState)
                middle.closePage()
        }
    }
    Connections {
        target: UnitControl
        onSigTestStateToUI: root.isbegins = state
    }
    // A page that hands the screen to another area (the file page chosen
    // from the save or upgrade settings leads back to them). Deferred: the
    // page that asks is the one being closed.
    function leaveTo(url) {
        for (var i = 0; i < areas.length; ++i) {
            if (areas[i].page === url) {
                openArea(i)
                return
            }
        }
        closePage()
    }
    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        onLeaveRequested: Qt.callLater(middle.leaveTo, url)
    }

    Screen {
        id: screenArea
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width - menu.width
        displayIndex: middle.displayIndex
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.fill: screenArea
        visible: middle.pageOpen
    }

    Rectangle {
        id: menu
        objectName: "mainMenu"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: root.isFullScreen ? 0 : 140
        visible: !root.isFullScreen
        color: "#031F3B"

        Column {
            anchors.fill: parent
            anchors.margins: 6
            spacing: 6

            Repeater {
                model: middle.areas
                delegate: Element.MyButton {
                    objectName: "menu" + modelData.name.replace(" ", "")
                    width: menu.width - 12
                    height: (menu.height - 12 - 9 * 6) / 10
                    text: qsTr(modelData.name)
                    // The highlight follows the page shown.
                    keyDown: middle.openIndex === index
                    onClicked: {
                        if (middle.openIndex === index)
                            middle.closePage()
                        else
                            middle.openArea(index)
                    }
                }
            }
        }
    }
}
