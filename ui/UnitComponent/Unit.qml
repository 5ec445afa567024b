import QtQuick 2.12
import QtQuick.Controls 2.12
import "../Component" as Element

// The unit table: what each card slot and wireless unit reported, whether it
// is connected, and the update interval it uses, chosen here. Below it the
// wireless units are searched for (the list opens the registration popup),
// connected automatically, or deleted. While a run or monitor mode is active
// the units keep the intervals they were started with and none of them is
// deleted: those controls show disabled, and a touch on them says why.
Rectangle {
    id: page
    objectName: "unitPage"
    color: "#E6EBED"

    // Column shares of the table's width.
    readonly property var columns: [
        { title: QT_TR_NOOP("NO."), key: "no", share: 11 },
        { title: QT_TR_NOOP("Model"), key: "model", share: 12 },
        { title: QT_TR_NOOP("CH"), key: "ch", share: 6 },
        { title: QT_TR_NOOP("Name"), key: "name", share: 12 },
        { title: QT_TR_NOOP("Serial NO."), key: "serial", share: 14 },
        { title: QT_TR_NOOP("Update"), key: "update", share: 18 },
        { title: QT_TR_NOOP("Status"), key: "state", share: 15 },
        { title: QT_TR_NOOP("Version"), key: "version", share: 12 }
    ]
    readonly property int margin: 16
    readonly property int spacing: 2
    readonly property int rowHeight: 36
    readonly property real tableWidth: width - 2 * margin
    // The rows shown: the hub's table when the page is built, then one row
    // replaced at a time as the hub reports it.
    property var rows: []
    // The registration popup.
    property var registration: null

    function columnWidth(index) {
        return (tableWidth - (columns.length - 1) * spacing) * columns[index].share / 100
    }

    function rowIndex(name) {
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].no === name)
                return i
        }
        return -1
    }

    function replaceRow(row) {
        var i = rowIndex(row.no)
        if (i < 0)
            return
        var copy = rows.slice()
        copy[i] = row
        rows = copy
    }

    function chooseInterval(name, interval) {
        root.updateValChange(name, interval)
    }

    function cellText(row, key) {
        if (key === "state") {
            if (row.model === undefined || row.model === "-")
                return "-"
            return row.state === true ? qsTr("Connected") : qsTr("Disconnect")
        }
        var value = row[key]
        return value === undefined || value === null ? "" : String(value)
    }

    Component.onCompleted: {
        rows = UnitControl.allUnitData
        // "popup.qml": its lower-case name is no type name, so it is made
        // from its file.
        var component = Qt.createComponent("popup.qml")
        if (component.status === Component.Ready)
            registration = component.createObject(page)
        else
            console.warn(component.errorString())
    }

    Connections {
        target: UnitControl
        onSigOnlyUnitData: page.replaceRow(UnitControl.onlyUnitData)
        // The whole table anew (a record interval from a peer, a reset).
        onSigAllUnitData: page.rows = UnitControl.allUnitData
    }

    Row {
        id: header
        objectName: "unitHeader"
        x: page.margin
        y: page.margin
        spacing: page.spacing
        Repeater {
            model: page.columns
            Element.MyLabel {
                width: page.columnWidth(index)
                height: page.rowHeight
                txt: qsTr(modelData.title)
            }
        }
    }

    ListView {
        id: table
        objectName: "unitTable"
        anchors.left: header.left
        anchors.top: header.bottom
        anchors.topMargin: page.spacing
        anchors.bottom: actions.top
        anchors.bottomMargin: 12
        width: page.tableWidth
        clip: true
        spacing: page.spacing
        boundsBehavior: Flickable.StopAtBounds
        // Every row made, also those scrolled out of sight.
        cacheBuffer: 20 * page.rowHeight
        // A count, so that replacing a row rebinds the cells instead of
        // making the rows anew (an open choice stays open).
        model: page.rows.length

        ScrollBar.vertical: ScrollBar {
            policy: table.contentHeight > table.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: Rectangle {
            id: unitRow

            readonly property var row: page.rows[index] || ({})
            readonly property var choices: Array.isArray(row.update) ? row.update : []

            objectName: "unitRow_" + (row.no || index)
            width: table.width
            height: page.rowHeight
            color: index % 2 ? "#D3DCE0" : "#F4F7F8"

            Row {
                spacing: page.spacing
                Repeater {
                    model: page.columns
                    Item {
                        id: cell

                        readonly property string key: modelData.key
                        readonly property bool choosing: key === "update"
                                                         && unitRow.choices.length > 0

                        width: page.columnWidth(index)
                        height: page.rowHeight

                        Text {
                            objectName: unitRow.objectName + "_" + cell.key
                            visible: !cell.choosing
                            anchors.fill: parent
                            text: page.cellText(unitRow.row,
                                                cell.key === "update" ? "updateVal" : cell.key)
                            color: cell.key === "state" && unitRow.row.state === true
                                   ? "#1B8A3A" : "#001F3D"
                            font.family: root.font
                            font.pointSize: 10
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }

                        Loader {
                            readonly property bool runLocked: true
                            anchors.fill: parent
                            anchors.margins: 3
                            enabled: !root.isbegins
                            opacity: enabled ? 1 : 0.5
                            active: cell.choosing
                            sourceComponent: Element.MyComobox {
                                id: updateBox
                                objectName: unitRow.objectName + "_updateBox"
                                model: unitRow.choices
                                currentIndex: unitRow.choices.indexOf(unitRow.row.updateVal)
                                // After the choice box has closed: the row the hub
                                // sends back gives the box a new list.
                                onActivated: Qt.callLater(page.chooseInterval, unitRow.row.no,
                                                          unitRow.choices[index])

                                // The hub sends a row back also when it refused the
                                // choice: the box then shows what the unit uses.
                                Connections {
                                    target: page
                                    onRowsChanged: updateBox.currentIndex
                                        = unitRow.choices.indexOf(unitRow.row.updateVal)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Search (the list of wireless units in reach, or the automatic
    // connection) and deletion of a registered wireless unit.
    Column {
        id: actions
        objectName: "unitActions"
        anchors.left: header.left
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.margin
        spacing: 8

        Row {
            spacing: 10
            Element.MyLabel {
                width: 110
                height: page.rowHeight
                txt: qsTr("Search")
            }
            Element.MyComobox {
                id: searchBox
                objectName: "searchBox"
                width: 170
                height: page.rowHeight
                // Translated here: the box shows its entries as they are.
                model: [qsTr("List"), qsTr("Auto Connect")]
            }
            Element.MyButton {
                objectName: "searchExe"
                width: 90
                height: page.rowHeight
                text: qsTr("Exe")
                onClicked: {
                    if (searchBox.currentIndex === 0) {
                        // The scan fills the hub's list before the popup
                        // shows it.
                        root.handleunit(0, "")
                        // With Wi-Fi off the hub says so; there is no
                        // list to show.
                        var wifiOff = typeof SystemSetupControl !== "undefined"
                                && !SystemSetupControl.wifiFunction
                        if (page.registration && !wifiOff)
                            page.registration.open()
                    } else {
                        root.handleunit(1, "")
                    }
                }
            }
        }

        Row {
            spacing: 10
            Element.MyLabel {
                width: 110
                height: page.rowHeight
                txt: qsTr("Delete")
            }
            Element.MyComobox {
                id: deleteBox
                objectName: "deleteBox"
                width: 170
                height: page.rowHeight
                model: UnitControl.allDeleteData
            }
            Element.MyButton {
                objectName: "deleteExe"
                readonly property bool runLocked: true
                width: 90
                height: page.rowHeight
                enabled: deleteBox.count > 0 && !root.isbegins
                text: qsTr("Exe")
                onClicked: root.handleunit(2, deleteBox.currentText)
            }
        }
    }

    Element.RunLockGuard {
        objectName: "unitRunLock"
        onRefused: UnitControl.promptRunLock()
    }

    // The same for the update boxes of the table's rows; a drag scrolls them.
    Element.RunLockGuard {
        objectName: "unitTableRunLock"
        flickable: table
        onRefused: UnitControl.promptRunLock()
    }
}
