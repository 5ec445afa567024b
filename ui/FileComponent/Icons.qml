import QtQuick 2.12
import "../Component" as Element

// The tool icons. Each acts on the table's current row, by the name and type
// text the file table gives for it. Each keeps its place in every mode of
// the page (a hand used to the file manager finds "Confirm" where it was):
// the choosers' "Return" lies in the tool bar.
Row {
    id: icons

    // The file page, which keeps the clipboard and the mode.
    property Item page
    readonly property int shown: 10

    signal renameRequested()

    spacing: 6

    Repeater {
        model: [
            { key: "upload", text: QT_TR_NOOP("Upload") },
            { key: "download", text: QT_TR_NOOP("Download") },
            { key: "newFolder", text: QT_TR_NOOP("New Folder") },
            { key: "rename", text: QT_TR_NOOP("Rename") },
            { key: "copy", text: QT_TR_NOOP("Copy") },
            { key: "paste", text: QT_TR_NOOP("Paste") },
            { key: "cut", text: QT_TR_NOOP("Cut") },
            { key: "delete", text: QT_TR_NOOP("Delete") },
            { key: "confirm", text: QT_TR_NOOP("Confirm") },
            { key: "eject", text: QT_TR_NOOP("Eject") }
        ]
        Element.MyButton {
            objectName: modelData.key + "Icon"
            enabled: modelData.key !== "eject" || FileControl.diskName !== "LOCAL"
            width: (icons.width - icons.spacing * (icons.shown - 1)) / icons.shown
            height: icons.height
            text: qsTr(modelData.text)
            onClicked: icons.act(modelData.key)
        }
    }

    function act(key) {
        var name = page.currentName()
        var type = page.currentType()
        switch (key) {
        case "upload":
            root.uploadfile(name, type)
            break
        case "download":
            root.downloadfile(name, type)
            break
        case "newFolder":
            root.newfile()
            break
        case "rename":
            renameRequested()
            break
        case "copy":
            page.copyCurrent()
            break
        case "paste":
            page.paste()
            break
        case "cut":
            page.cutCurrent()
            break
        case "delete":
            root.delectfile(name, type)
            break
        case "confirm":
            page.confirm()
            break
        case "eject":
            root.exituu()
            break
        }
    }
}
