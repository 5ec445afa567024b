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

    // The display choice of the title bar: 0 "Wave" (the plot alone),
    // 1 "Value" (the value table alone), 2 "Wave+Value", 3 "Alarm".
    property int displayIndex: 2

    // Closes the top-most open popup or page, else leaves the full-screen
    // display; false when nothing was open. A keyboard closed so is
    // cancelled: what was typed is dropped.
    function closeTopPopup() {
        var popups = [guidePopup, wizardPopup, helpPopup]
        for (var i = 0; i < popups.length; ++i) {
            if (popups[i].visible) {
                popups[i].close()
                return true
            }
        }
        if (root.showkeyboard) {
            virtualKeyboardroot.cancel()
            return true
        }
        if (root.isshowfourkey) {
            root.isshowfourkey = false
            return true
        }
        // A popup over a page goes before the page: Esc in the key test
        // ends the key test, and the system setup stays.
        if (middle.closePagePopup() || middle.leavePage())
            return true
        if (root.isFullScreen) {
            ScreenControl.setFullScreen(false)
            return true
        }
        return false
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

    // The full-screen display hides the title and status bars with their
    // buttons: this one stays for a finger to leave it.
    Element.MyButton {
        objectName: "exitFullScreen"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 6
        // Clear of the channel labels at the plot's right edge.
        anchors.rightMargin: 70
        z: 10
        width: 110
        height: 34
        opacity: 0.85
        visible: root.isFullScreen
        text: qsTr("EXIT FULL")
        onClicked: ScreenControl.setFullScreen(false)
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
        Text {
            objectName: "helpPageNumber"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 36
            verticalAlignment: Text.AlignVCenter
            visible: helpLoader.item !== null && helpLoader.item.pageCount > 0
            text: visible ? (helpLoader.item.currentPage + 1) + " / " + helpLoader.item.pageCount
                          : ""
            font.family: root.font
            font.pixelSize: 16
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
        // The manual is opened only while the popup is shown, in the
        // interface's language (0 Chinese, 1 English).
        Loader {
            id: helpLoader
            anchors.fill: parent
            anchors.topMargin: helpTitle.height
            active: helpPopup.visible
            sourceComponent: Flickable {
                id: helpView
                objectName: "helpView"

                readonly property alias pageCount: pdf.pageCount
                readonly property alias currentPage: pdf.currentPage
                // The page on screen: a turn is settled when the item says so.
                property int shownPage: 0
                readonly property real endY: Math.max(0, contentHeight - height)
                // The item turns the page once the position it is given
                // passes 596 below the page's top or 100 above it. The page's
                // bottom edge is given as 579 whatever the view's height (the
                // instrument's view shows an A4 page down to exactly there),
                // so every line of the page can be read and a pull of 18 px
                // past the end turns it.
                readonly property int bottomMark: 579

                function itemPosition(y) {
                    if (y <= 0)
                        return y
                    if (y <= endY)
                        return y * bottomMark / endY
                    return bottomMark + (y - endY)
                }

                clip: true
                contentWidth: Math.max(width, pdf.width)
                contentHeight: pdf.height

                PDFItem {
                    id: pdf
                    objectName: "helpManual"
                    x: Math.max(0, (helpView.width - width) / 2)
                    isCH: SystemSetupControl.language === 0 ? 1 : 0
                    Component.onCompleted: helpView.shownPage = currentPage
                }
                onContentYChanged: pdf.yChanged = Math.round(itemPosition(contentY))
                onMovementEnded: pdf.moveEnd()
                // A page turned on reads on from its top, one turned back
                // from its bottom.
                Connections {
                    target: pdf
                    onSigMoveEnd: {
                        var forward = pdf.currentPage > helpView.shownPage
                        helpView.shownPage = pdf.currentPage
                        helpView.contentY = forward ? 0 : helpView.endY
                    }
                    onSigIsCH: {
                        helpView.shownPage = pdf.currentPage
                        helpView.contentY = 0
                    }
                }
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
