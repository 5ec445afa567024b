import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The system setup screen: the page bar ("Comm Setting", "Communication",
// "System Info"), the key-test popup and the software upgrade popup. The
// front-panel unit keys move along the page bar.
Item {
    id: systemSetupPage
    objectName: "systemSetupPage"

    readonly property var tabs: [QT_TR_NOOP("Comm Setting"), QT_TR_NOOP("Communication"),
        QT_TR_NOOP("System Info")]
    readonly property var pages: ["qrc:/ui/SystemSetupComponent/CommSetting.qml",
        "qrc:/ui/SystemSetupComponent/Communication.qml",
        "qrc:/ui/SystemSetupComponent/SystemInfo.qml"]
    property int currentIndex: 0

    function openTab(index) {
        if (index >= 0 && index < tabs.length)
            currentIndex = index
    }

    function openKeyTest() {
        root.selfTest(true)
        keyTestPopup.open()
    }

    function openUpgrade() {
        upgradePopup.open()
    }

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
            model: systemSetupPage.tabs
            Element.MyButton {
                objectName: "setupTab" + index
                width: 150
                height: 36
                text: qsTr(modelData)
                keyDown: systemSetupPage.currentIndex === index
                onClicked: systemSetupPage.openTab(index)
            }
        }
    }

    Loader {
        id: pageLoader
        objectName: "setupPageLoader"
        anchors {
            left: parent.left
            right: parent.right
            top: tabBar.bottom
            bottom: parent.bottom
            margins: 10
        }
        source: systemSetupPage.pages[systemSetupPage.currentIndex]
    }

    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        onKeyTestRequested: systemSetupPage.openKeyTest()
        onUpgradeRequested: systemSetupPage.openUpgrade()
        onPageBarFocusRequested: tabBar.forceActiveFocus()
    }

    Connections {
        target: ScreenControl
        onSigUnitAdd: systemSetupPage.openTab(systemSetupPage.currentIndex + 1)
        onSigUnitSub: systemSetupPage.openTab(systemSetupPage.currentIndex - 1)
    }

    Popup {
        id: keyTestPopup
        objectName: "keyTestPopup"
        x: (systemSetupPage.width - width) / 2
        y: (systemSetupPage.height - height) / 2
        width: 820
        height: 460
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: root.selfTest(false)

        contentItem: Functions {
            objectName: "keyTestPage"
        }
    }

    // The software upgrade's popup; the upgrade fills it.
    Popup {
        id: upgradePopup
        objectName: "upgradePopup"
        x: (systemSetupPage.width - width) / 2
        y: (systemSetupPage.height - height) / 2
        width: 600
        height: 400
        modal: true
    }
}
