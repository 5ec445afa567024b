import QtQuick 2.12
import "../Component" as Element

// Back and forward, the path shown, the disk selector, the type filter and
// formatting of the disk shown.
Row {
    id: bar

    property string path: ""
    readonly property var filters: ["ALL", "*.QVD", "*.CSV", "*.PNG"]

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
    Element.MyTextInput {
        objectName: "pathField"
        width: bar.width - 56 * 2 - 180 - 140 - 120 - bar.spacing * 5
        height: bar.height
        controlreadOnly: true
        isshowkeyboard: false
        controltext: bar.path
    }
    Element.MyComobox {
        objectName: "diskBox"
        width: 180
        height: bar.height
        model: FileControl.allDiskName
        currentIndex: FileControl.allDiskName.indexOf(FileControl.diskName)
        displayText: FileControl.diskName
        onActivated: FileControl.diskName = FileControl.allDiskName[index]
    }
    Element.MyComobox {
        objectName: "filterBox"
        width: 140
        height: bar.height
        model: bar.filters
        currentIndex: Math.max(0, bar.filters.indexOf(FileControl.filterType))
        onActivated: FileControl.filterType = bar.filters[index]
    }
    Element.MyButton {
        objectName: "formatButton"
        width: 120
        height: bar.height
        text: qsTr("FORMAT")
        onClicked: root.sigFormat()
    }
}
