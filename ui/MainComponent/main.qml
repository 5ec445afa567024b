import QtQuick 2.12
import QtQuick.Controls 2.12
import PDFItem 1.0
import "../Component" as Element

// The main screen: title bar, page area with the menu, status bar, and the
// help manual and set-up wizard popups.
Item {
    id: mainPage
    objectName: "mainPage"
    anchors.fill: parent

    // The display choice of the title bar: 0 "Wave", 1 "Value",
    // 2 "Wave+Value", 3 "Warning".
    property int displayIndex: 0

    // Closes the top-most open popup or page; false when nothing was open.
    function closeTopPopup() {
        var popups = [guidePopup, wizardPopup, helpPopup]
        for (var i = 0; i < popups.length; ++i) {
            if (popups[i].visible) {
                popups[i].close()
                return true
            }
        }
        if (root.showkeyboard) {
            root.showkeyboard = false
            return true
        }
        if (root.isshowfourkey) {
            root.isshowfourkey = false
            return true
        }
        return middle.closePage()
    }

    Connections {
        target: ScreenControl
        onSigSetUpWizard: wizardPopup.open()
    }
    Connections {
        target: root
        onFullchange: root.isFullScreen = state
    }

    Column {
        anchors.fill: parent

        Maintitle {
            id: title
            width: parent.width
            height: root.isFullScreen ? 0 : 56
            visible: !root.isFullScreen
            displayIndex: mainPage.displayIndex
            onDisplayChosen: mainPage.displayIndex = index
        }
        Mainmiddle {
            id: middle
            width: parent.width
            height: parent.height - title.height - bottom.height
            displayIndex: mainPage.displayIndex
            onEscapePressed: mainPage.closeTopPopup()
        }
        Mainbottom {
            id: bottom
            width: parent.width
            height: root.isFullScreen ? 0 : 50
            visible: !root.isFullScreen
            onHelpClicked: helpPopup.open()
        }
    }

    Popup {
        id: helpPopup
        objectName: "helpPopup"
        x: (mainPage.width - width) / 2
        y: (mainPage.height - height) / 2
        width: mainPage.width * 0.8
        height: mainPage.height * 0.9
        modal: true
        padding: 0
        background: Rectangle {
            color: "#E6EBED"
            radius: 5
        }

        Text {
            id: helpTitle
            x: 14
            height: 36
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Help Document")
            font.family: root.font
            font.pixelSize: 18
            color: "#001F3D"
        }
        Element.MyButton {
            anchors.right: parent.right
            anchors.rightMargin: 6
            y: 4
            width: 60
            height: 28
            text: qsTr("Close")
            onClicked: helpPopup.close()
        }
        // The manual is opened only while the popup is shown.
        Loader {
            anchors.fill: parent
            anchors.topMargin: helpTitle.height
            active: helpPopup.visible
            sourceComponent: Flickable {
                id: helpView
                clip: true
                contentWidth: width
                contentHeight: height * 2
                PDFItem {
                    id: pdf
                    width: helpView.width
                    height: helpView.height
                    y: helpView.contentY
                    isCH: SystemSetupControl.language === 1 ? 1 : 0
                }
                // Scrolling past a page's edge turns the page.
                onContentYChanged: pdf.yChanged = contentY
                onMovementEnded: pdf.moveEnd()
            }
        }
    }

    Popup {
        id: wizardPopup
        objectName: "setupWizard"
        x: (mainPage.width - width) / 2
        y: (mainPage.height - height) / 2
        width: 520
        height: 260
        modal: true
        background: Rectangle {
            color: "#E6EBED"
            radius: 5
        }

        Column {
            anchors.centerIn: parent
            spacing: 20

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("setup wizard")
                font.family: root.font
                font.pixelSize: 18
                color: "#001F3D"
            }
            Element.MyButton {
                objectName: "wizardUnits"
                width: 420
                height: 44
                text: qsTr("Wireless Unit Registration Wizard")
                onClicked: {
                    wizardPopup.close()
                    if (middle.openArea(middle.areaIndex("Unit")))
                        root.sigOpenUnitPage()
                }
            }
            Element.MyButton {
                objectName: "wizardGuide"
                width: 420
                height: 44
                text: qsTr("External Control Terminal Connection Guide")
                onClicked: {
                    wizardPopup.close()
                    guidePopup.open()
                }
            }
        }
    }

    Popup {
        id: guidePopup
        objectName: "guidePopup"
        x: (mainPage.width - width) / 2
        y: (mainPage.height - height) / 2
        modal: true
        padding: 10
        background: Rectangle {
            color: "#E6EBED"
            radius: 5
        }
        contentItem: Image {
            objectName: "guideImage"
            source: "qrc:/pic/guide.png"
        }
    }
}
