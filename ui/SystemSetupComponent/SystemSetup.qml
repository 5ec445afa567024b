import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The system setup screen: the page bar ("General Setting", "Communication",
// the external terminal's three pages, "System Info"), the key-test popup
// and the software upgrade popup. The front-panel unit keys move along the
// page bar.
Item {
    id: systemSetupPage
    objectName: "systemSetupPage"

    readonly property var tabs: [QT_TR_NOOP("General Setting"), QT_TR_NOOP("Communication"),
        QT_TR_NOOP("Voltage Input"), QT_TR_NOOP("External Input"), QT_TR_NOOP("External Alarm"),
        QT_TR_NOOP("System Info")]
    readonly property var pages: ["qrc:/ui/SystemSetupComponent/CommSetting.qml",
        "qrc:/ui/SystemSetupComponent/Communication.qml",
        "qrc:/ui/SystemSetupComponent/External.qml",
        "qrc:/ui/SystemSetupComponent/ExternalInput.qml",
        "qrc:/ui/SystemSetupComponent/ExternalAlarm.qml",
        "qrc:/ui/SystemSetupComponent/SystemInfo.qml"]
    readonly property int systemInfoIndex: pages.length - 1
    property int currentIndex: 0
    // The rows of the upgrade popup's unit versions.
    readonly property var unitNames: [QT_TR_NOOP("Unit1"), QT_TR_NOOP("Unit2"),
        QT_TR_NOOP("Unit3"), QT_TR_NOOP("Unit4"), QT_TR_NOOP("Remote1"), QT_TR_NOOP("Remote2"),
        QT_TR_NOOP("Remote3"), QT_TR_NOOP("Remote4"), QT_TR_NOOP("Remote5"), QT_TR_NOOP("Remote6"),
        QT_TR_NOOP("Remote7")]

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

    // The package chosen in the file page goes to the upgrade.
    Connections {
        target: root
        onToExcrouter: {
            if (root.operatorFileObj === "Systemupgrade")
                SystemMessage.upFilePath = path
        }
    }

    // The file page in its package-choosing mode, over this page; when it
    // hands back a package (or is left) the upgrade popup shows again.
    function choosePackage() {
        upgradePopup.close()
        root.operatorFileObj = "Systemupgrade"
        FileControl.initUI(true)
        fileLoader.source = "qrc:/ui/FileComponent/File.qml"
    }

    function packageChosen() {
        fileLoader.source = ""
        root.operatorFileObj = ""
        currentIndex = systemInfoIndex
        upgradePopup.open()
    }

    // Esc: the package chooser over this page goes back to the upgrade
    // popup, as its "Return" does; false when no chooser is open, and then
    // the page itself closes.
    function goBack() {
        var chooser = fileLoader.item
        return chooser !== null && chooser.goBack()
    }

    Loader {
        id: fileLoader
        objectName: "upgradeFileLoader"
        anchors.fill: parent
        z: 1
    }

    Connections {
        target: fileLoader.item
        ignoreUnknownSignals: true
        onLeaveRequested: Qt.callLater(systemSetupPage.packageChosen)
    }

    // The software upgrade: the installed version, the chosen package and
    // what it brings for the main microcontroller and each unit.
    Popup {
        id: upgradePopup
        objectName: "upgradePopup"
        x: (systemSetupPage.width - width) / 2
        y: (systemSetupPage.height - height) / 2
        width: 820
        height: 560
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        contentItem: Column {
            spacing: 8

            Item {
                width: upgradePopup.availableWidth
                height: 36

                Text {
                    objectName: "upgradeTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("System Upgrade")
                    font.family: root.font
                    font.pixelSize: 22
                    color: "#031F3B"
                }
                // A finger closes the popup here; the panel's Esc and a touch
                // beside it do as well.
                Element.MyButton {
                    objectName: "upgradeClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 80
                    height: 32
                    text: qsTr("Close")
                    onClicked: upgradePopup.close()
                }
            }

            SetupRow {
                caption: qsTr("Current Version")
                captionWidth: 180
                Element.MyTextInput {
                    objectName: "upgradeCurrentVersion"
                    width: 300
                    height: 40
                    controlreadOnly: true
                    isshowkeyboard: false
                    controltext: SystemMessage.firmVersion
                }
            }

            SetupRow {
                caption: qsTr("File")
                captionWidth: 180
                Element.MyTextInput {
                    objectName: "upgradeFile"
                    width: 450
                    height: 40
                    // A package path is longer than a typed value.
                    maxLen: 32767
                    controlreadOnly: true
                    isshowkeyboard: false
                    controltext: SystemMessage.upFilePath
                }
                Element.MyButton {
                    objectName: "upgradeSelect"
                    width: 100
                    height: 40
                    text: qsTr("Select")
                    onClicked: systemSetupPage.choosePackage()
                }
            }

            SetupRow {
                caption: qsTr("Firm Version")
                captionWidth: 180
                Element.MyTextInput {
                    objectName: "upgradeFirmVersion"
                    width: 300
                    height: 40
                    controlreadOnly: true
                    isshowkeyboard: false
                    controltext: SystemMessage.upFirmVersion
                }
            }

            SetupRow {
                caption: qsTr("MCU Version")
                captionWidth: 180
                Element.MyTextInput {
                    objectName: "upgradeMcuVersion"
                    width: 300
                    height: 40
                    controlreadOnly: true
                    isshowkeyboard: false
                    controltext: SystemMessage.upMcuVersion
                }
            }

            Text {
                text: qsTr("Unit Version")
                font.family: root.font
                font.pixelSize: 18
                color: "#031F3B"
            }

            // Card slots, then wireless units; a wireless entry may hold two
            // lines (its own firmware and its card's).
            Grid {
                objectName: "upgradeUnitVersions"
                columns: 4
                spacing: 6

                Repeater {
                    model: 11
                    Row {
                        spacing: 4
                        readonly property bool isCard: index < 4
                        Text {
                            width: 80
                            height: 44
                            verticalAlignment: Text.AlignVCenter
                            text: qsTr(systemSetupPage.unitNames[index])
                            font.family: root.font
                            font.pixelSize: 14
                        }
                        Rectangle {
                            width: 110
                            height: 44
                            color: "white"
                            border.color: "#031F3B"
                            Text {
                                objectName: "upgradeUnit" + index
                                anchors.fill: parent
                                anchors.margins: 2
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: Text.AlignHCenter
                                font.family: root.font
                                font.pixelSize: 12
                                text: {
                                    var list = isCard ? SystemMessage.upUnitVersion
                                                      : SystemMessage.upWirelessVersion
                                    var at = isCard ? index : index - 4
                                    return at < list.length ? list[at] : "-"
                                }
                            }
                        }
                    }
                }
            }

            Element.MyButton {
                objectName: "upgradeStart"
                width: 120
                height: 40
                text: qsTr("Upgrade")
                onClicked: root.sigUpgrade()
            }
        }
    }
}
