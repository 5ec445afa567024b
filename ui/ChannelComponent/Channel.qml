import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The channel screen: the "Individual" page of one channel and a list page
// per unit, chosen on the tab bar; the copy popup of the list pages. While a
// run is active the channels' switches and input settings show disabled.
Item {
    id: channelPage
    objectName: "channelPage"

    // The open tab: "Individual" or a unit name.
    property string currentTab: "Individual"
    // The sub-tab of the list pages, 0 "Input" or 1 "Display": another
    // unit's tab opens on the same one, with that unit's rows.
    property int listIndex: 0
    readonly property var tabs: ["Individual"].concat(ChannelControl.allUnitName)

    function openTab(name) {
        currentTab = name
        root.subunittype(name, name === "Individual" ? 0 : listIndex)
    }

    function openSub(index) {
        listIndex = index
        root.subunittype(currentTab, index)
    }

    function stepTab(step) {
        var index = tabs.indexOf(currentTab) + step
        if (index >= 0 && index < tabs.length)
            openTab(tabs[index])
    }

    function openCopy() {
        copyPopup.open()
    }

    Component.onCompleted: openTab("Individual")

    Rectangle {
        anchors.fill: parent
        color: "#E3E9EC"
    }

    Row {
        id: tabBar
        x: 10
        y: 8
        spacing: 6

        Repeater {
            model: channelPage.tabs
            Element.MyButton {
                objectName: "tab_" + modelData
                width: 100
                height: 36
                text: qsTranslate("ChannelComponent", modelData)
                keyDown: channelPage.currentTab === modelData
                onClicked: channelPage.openTab(modelData)
            }
        }
    }

    Loader {
        id: pageLoader
        objectName: "channelPageLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: tabBar.bottom
            bottom: parent.bottom
            margins: 10
        }
        source: channelPage.currentTab === "Individual" ? "qrc:/ui/ChannelComponent/Cardone.qml"
              : channelPage.currentTab === "Pulse" ? "qrc:/ui/ChannelComponent/Pulse.qml"
              : "qrc:/ui/ChannelComponent/CardItem.qml"
    }

    // While a run is active a touch on a locked setting says why.
    Element.RunLockGuard {
        objectName: "channelRunLock"
        onRefused: ChannelControl.promptRunLock()
    }

    Copy {
        id: copyPopup
        objectName: "copyPopup"
        x: (channelPage.width - width) / 2
        y: (channelPage.height - height) / 2
    }

    // Front-panel unit keys: on a list page they move between the tabs (the
    // "Individual" page steps its own unit choice instead).
    Connections {
        target: ScreenControl
        onSigUnitAdd: {
            if (channelPage.currentTab !== "Individual")
                channelPage.stepTab(1)
        }
        onSigUnitSub: {
            if (channelPage.currentTab !== "Individual")
                channelPage.stepTab(-1)
        }
    }

    // A re-read list (page opened again, channels copied) closes the popup.
    Connections {
        target: ChannelControl
        onSigAllInputData: copyPopup.close()
        onSigAllDisplayData: copyPopup.close()
    }
}
