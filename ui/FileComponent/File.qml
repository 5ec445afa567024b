import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element
// Qualified: the controls module has a ToolBar of its own.
import "." as Page

// The file manager page: the tool bar, the column titles, the table and the
// tool icons. The root property operatorFileObj, set by the page that opens
// this one, chooses what the page is for: "" manages files; "Systemupgrade"
// picks a software package, "AutoSave" and "ManualSave" pick a save folder,
// and then confirm hands the choice back to the page that opened this one.
// A chooser lasts as long as this page: handing back, "Return" or the page
// going any other way ends it, so the file manager opened next manages files.
Item {
    id: filePage
    objectName: "filePage"

    // The path shown above the table, as the file manager model reports it
    // ("/" at a disk's root, "/data/run1/" below it).
    property string showPath: ""
    // The entry the page copied or cut last, and where: a paste into
    // another folder asks first when the folder holds an entry of that name.
    property string clipName: ""
    property string clipType: ""
    property string clipDisk: ""
    property string clipPath: ""
    // What the page was opened for, taken when it opens.
    property string mode: ""
    property bool chooserEnded: false
    // The page a chooser mode returns to.
    readonly property string returnPage: mode === "Systemupgrade"
                                         ? "qrc:/ui/SystemSetupComponent/SystemSetup.qml"
                                         : (mode === "AutoSave" || mode === "ManualSave")
                                           ? "qrc:/ui/SaveComponent/Save.qml" : ""
    // Widths of the table's columns, shared by the titles and the rows.
    readonly property var columnWidths: [60, (width - 60) * 0.4, (width - 60) * 0.15,
        (width - 60) * 0.15, (width - 60) * 0.3]

    // The opener shows `url` again (the menu's loader listens).
    signal leaveRequested(string url)

    // An SD card or a USB disk ("SD", "SD1", "USB1" ...).
    function isRemovable(disk) {
        return /^(SD|USB)/.test(disk)
    }

    function isFolder(type) {
        return type === "Folder" || type === "文件夹"
    }

    // An entry's full name: a file's name with its type text.
    function fullName(name, type) {
        return isFolder(type) || type === "" ? name : name + "." + type
    }

    function currentName() {
        return FileTableModel.getName(table.currentIndex)
    }

    function currentType() {
        return FileTableModel.getType(table.currentIndex)
    }

    function remember(name, type) {
        clipName = name
        clipType = type
        clipDisk = FileControl.diskName
        clipPath = showPath
    }

    function copyCurrent() {
        remember(currentName(), currentType())
        root.copyfile(clipName, clipType)
    }

    function cutCurrent() {
        remember(currentName(), currentType())
        root.shearfile(clipName, clipType)
    }

    // Pasting into another folder that holds an entry of the clipboard's
    // name asks first; the model asks again before it replaces anything.
    function paste() {
        var clash = false
        if (clipName !== "" && (clipDisk !== FileControl.diskName || clipPath !== showPath)) {
            var wanted = fullName(clipName, clipType)
            for (var i = 0; i < FileTableModel.length; ++i) {
                if (fullName(FileTableModel.getName(i), FileTableModel.getType(i)) === wanted) {
                    clash = true
                    break
                }
            }
        }
        if (clash)
            replacePopup.open()
        else
            pasteNow()
    }

    function pasteNow() {
        clipName = ""
        clipType = ""
        root.pastefile()
    }

    // Confirm: in the file manager it starts the chosen transfer; in the
    // chooser modes it hands back a path built from the disk shown and the
    // path the model reports, never from typed text.
    function confirm() {
        if (mode === "Systemupgrade") {
            var name = fullName(currentName(), currentType())
            if (isFolder(currentType()) || !/\.deb$/.test(name)) {
                root.sigPopup("deb")
                return
            }
            root.toExcrouter(FileControl.diskName + showPath + name)
            leave()
        } else if (mode === "AutoSave" || mode === "ManualSave") {
            // Data are saved on a removable disk: with none shown (none is
            // in, or the FTP server is) the folder the settings hold stays,
            // and the prompt asks for a disk.
            if (!isRemovable(FileControl.diskName)) {
                root.sigPopup("disk")
                return
            }
            root.toExcrouter(FileControl.diskName + showPath)
            leave()
        } else {
            root.confirmbtn()
        }
    }

    // "Return", and the panel's Esc: a chooser goes back to its opener;
    // false when the page is no chooser.
    function goBack() {
        if (returnPage === "")
            return false
        leave()
        return true
    }

    // The chooser is over: the opener shows again.
    function leave() {
        endChooser()
        leaveRequested(returnPage)
    }

    // Ends this page's own chooser once; a chooser the next opener started
    // is left alone.
    function endChooser() {
        if (mode !== "" && !chooserEnded && root.operatorFileObj === mode)
            root.operatorFileObj = ""
        chooserEnded = true
    }

    Component.onCompleted: mode = root.operatorFileObj
    Component.onDestruction: endChooser()

    Rectangle {
        anchors.fill: parent
        color: "#E3E9EC"
    }

    Connections {
        target: FileControl
        onSigCurrentShowPath: filePage.showPath = path
        onSigNewFolderMessage: table.renameFirstRow()
    }

    Page.ToolBar {
        id: toolBar
        objectName: "fileToolBar"
        anchors {
            left: parent.left
            right: parent.right
            top: parent.top
            margins: 8
        }
        height: 44
        path: filePage.showPath
        chooser: filePage.returnPage !== ""
        onReturnRequested: filePage.goBack()
    }

    Row {
        id: titles
        anchors {
            left: parent.left
            right: parent.right
            top: toolBar.bottom
            leftMargin: 8
            rightMargin: 8
            topMargin: 8
        }
        height: 32

        Repeater {
            model: ["", qsTr("Filename"), qsTr("Size"), qsTr("Format"), qsTr("Creation Time")]
            Rectangle {
                width: filePage.columnWidths[index]
                height: titles.height
                color: "#5d97af"
                Text {
                    anchors.fill: parent
                    text: modelData
                    color: "white"
                    font.family: root.font
                    font.pointSize: 10
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    Page.Table {
        id: table
        objectName: "fileTable"
        anchors {
            left: parent.left
            right: parent.right
            top: titles.bottom
            bottom: icons.top
            leftMargin: 8
            rightMargin: 8
            bottomMargin: 8
        }
        columnWidths: filePage.columnWidths
    }

    Page.Icons {
        id: icons
        objectName: "fileIcons"
        anchors {
            left: parent.left
            right: parent.right
            bottom: parent.bottom
            margins: 8
        }
        height: 48
        page: filePage
        onRenameRequested: table.renameRow(table.currentIndex)
    }

    Popup {
        id: replacePopup
        objectName: "replacePopup"
        x: (filePage.width - width) / 2
        y: (filePage.height - height) / 2
        width: 420
        height: 180
        modal: true
        closePolicy: Popup.CloseOnEscape

        Column {
            anchors.centerIn: parent
            spacing: 24

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("目标已包含一个相同文件是否替换？")
                font.family: root.font
                font.pointSize: 12
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24
                Element.MyButton {
                    objectName: "replaceConfirm"
                    width: 120
                    height: 40
                    text: qsTr("Confirm")
                    onClicked: {
                        replacePopup.close()
                        filePage.pasteNow()
                    }
                }
                Element.MyButton {
                    objectName: "replaceCancel"
                    width: 120
                    height: 40
                    text: qsTr("Cancel")
                    onClicked: replacePopup.close()
                }
            }
        }
    }
}
