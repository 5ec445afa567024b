import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The wave settings screen: the display settings and the cursor settings on
// two tabs. From the front panel the arrow keys move between the tabs (left,
// right) and through the settings of the open tab (up, down); Enter or
// Return acts on the focused setting.
FocusScope {
    id: wavePage
    objectName: "wavePage"

    // 0 "Display Setting", 1 "Cursor Setting".
    property int currentTab: 0

    function openTab(index) {
        currentTab = index
        pageLoader.forceActiveFocus()
    }

    // The setting after (or before) the focused one on the open tab.
    function stepFocus(forward) {
        var page = pageLoader.item
        if (!page)
            return
        var from = page.activeFocus && !page.focus ? page : pageLoader
        var next = pageLoader.item.nextItemInFocusChain(forward)
        if (next && (next === page || page.isAncestorOf(next)))
            next.forceActiveFocus()
        else
            page.forceActiveFocus()
    }

    // Enter: a switch or radio button toggles, a choice box opens.
    function actOnFocused() {
        var item = wavePage.Window.activeFocusItem
        if (!item || !pageLoader.item || !pageLoader.item.isAncestorOf(item))
            return
        if (item.popup !== undefined && item.popup !== null)
            item.popup.open()
        else if (item.toggle !== undefined) {
            item.toggle()
            item.toggled()
        }
    }

    // The front panel's unit keys move between the tabs.
    Connections {
        target: ScreenControl
        onSigUnitAdd: wavePage.openTab(Math.min(wavePage.currentTab + 1, 1))
        onSigUnitSub: wavePage.openTab(Math.max(wavePage.currentTab - 1, 0))
    }

    Keys.onLeftPressed: openTab(0)
    Keys.onRightPressed: openTab(1)
    Keys.onUpPressed: stepFocus(false)
    Keys.onDownPressed: stepFocus(true)
    Keys.onReturnPressed: actOnFocused()
    Keys.onEnterPressed: actOnFocused()

    Rectangle {
        anchors.fill: parent
        color: "#E3E9EC"
    }

    Row {
        id: tabBar
        x: 10
        y: 8

        Repeater {
            model: [QT_TR_NOOP("Display Setting"), QT_TR_NOOP("Cursor Setting")]

            Item {
                objectName: "waveTab" + index
                width: 200
                height: 48

                readonly property bool active: wavePage.currentTab === index

                Image {
                    anchors.fill: parent
                    source: index === 0
                            ? (parent.active ? "qrc:/pic/activetoobar.png" : "qrc:/pic/toobar.png")
                            : (parent.active ? "qrc:/pic/activetoobars.png" : "qrc:/pic/toobars.png")
                }
                Text {
                    anchors.centerIn: parent
                    text: qsTr(modelData)
                    color: parent.active ? "#FFFFFF" : "#1E3543"
                    font.family: root.font
                    font.pointSize: 11
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: wavePage.openTab(index)
                }
            }
        }
    }

    Loader {
        id: pageLoader
        objectName: "wavePageLoader"
        focus: true
        anchors {
            left: parent.left
            right: parent.right
            top: tabBar.bottom
            bottom: parent.bottom
            margins: 10
        }
        source: wavePage.currentTab === 0 ? "qrc:/ui/WaveComponent/Display.qml"
                                          : "qrc:/ui/WaveComponent/CurSor.qml"
    }
}
