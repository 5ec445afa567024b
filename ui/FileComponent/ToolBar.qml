import QtQuick 2.12
import "../Component" as Element

// Back and forward, in the choosers "Return" to the page that opened the
// file page, the path shown, the disk selector, the type filter and
// formatting of the disk shown. The path takes the room the others leave.
Item {
    id: bar

    property string path: ""
    // The file page chooses a file or folder for another page.
    property bool chooser: false
    readonly property var filters: ["ALL", "*.QVD", "*.CSV", "*.PNG"]

    signal returnRequested()

    Row {
        id: arrows
        height: bar.height
        spacing: 8

        Element.MyButton {
            objectName: "backButton"
            width: 56
            height: bar.height
            text: "<"
            onClicked: root.leftbtn()
        }
        Element.MyButton {
            objectName: "forwardButton"
            width: 56
            height: bar.height
            text: ">"
            onClicked: root.rightbtn()
        }
        Element.MyButton {
            objectName: "returnIcon"
            visible: bar.chooser
            width: 100
            height: bar.height
            text: qsTr("Return")
            onClicked: bar.returnRequested()
        }
    }

    Element.MyTextInput {
        objectName: "pathField"
        anchors {
            left: arrows.right
            right: choices.left
            leftMargin: 8
            rightMargin: 8
        }
        height: bar.height
        controlreadOnly: true
        isshowkeyboard: false
        controltext: bar.path
    }

    Row {
        id: choices
        anchors.right: parent.right
        height: bar.height
        spacing: 8

        Element.MyComobox {
            objectName: "diskBox"
            width: 150
            height: bar.height
            model: FileControl.allDiskName
            currentIndex: FileControl.allDiskName.indexOf(FileControl.diskName)
            displayText: FileControl.diskName
            onActivated: FileControl.diskName = FileControl.allDiskName[index]
        }
        Element.MyComobox {
            objectName: "filterBox"
            width: 120
            height: bar.height
            model: bar.filters
            currentIndex: Math.max(0, bar.filters.indexOf(FileControl.filterType))
            onActivated: FileControl.filterType = bar.filters[index]
        }
        Element.MyButton {
            objectName: "formatButton"
            width: 110
            height: bar.height
            text: qsTr("FORMAT")
            onClicked: root.sigFormat()
        }
    }
}
