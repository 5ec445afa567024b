import QtQuick 2.12
import QtQuick.Controls 2.12
import WaveItem 1.0
import "../Component" as Element

// The waveform with its scroll bar and, beside it, the value table: one row
// per switched-on channel, the columns chosen by the numerical display type
// (current values with their statistics, the cursor readings, or the
// calculation results). A double click on the waveform switches the full
// screen display, which gives the waveform the whole page.
Item {
    id: page
    objectName: "waveValuePage"

    readonly property bool fullScreen: root.isFullScreen
    readonly property color backColor: SystemSetupControl.waveBgColor !== 0 ? "#FFFFFF" : "#000000"
    readonly property color textColor: SystemSetupControl.waveBgColor !== 0 ? "#1E3543" : "#FFFFFF"
    readonly property int tableWidth: fullScreen ? 0 : 360
    readonly property int rowHeight: 42

    // The header of each column group; the first column is the channel.
    readonly property var headAry: [
        [QT_TR_NOOP("CH"), QT_TR_NOOP("Instant"), QT_TR_NOOP("Max"), QT_TR_NOOP("Min"),
         QT_TR_NOOP("Ave"), QT_TR_NOOP("P-P")],
        [QT_TR_NOOP("CH"), "A", "B", "B-A"],
        [QT_TR_NOOP("CH"), "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"]
    ]
    // The roles of each group's columns, in header order.
    readonly property var roleAry: [
        ["ch", "curVal", "max", "min", "ave", "pp"],
        ["ch", "A", "B", "BsubA"],
        ["ch", "calc1", "calc2", "calc3", "calc4", "calc5", "calc6", "calc7", "calc8",
         "calc9", "calc10"]
    ]
    readonly property int columnGroup: Math.max(0, Math.min(2, WaveControl.numDisplayType))
    readonly property var columns: roleAry[columnGroup]
    readonly property int columnWidth: tableWidth > 0 ? Math.floor(tableWidth / columns.length)
                                                      : 0

    Rectangle {
        anchors.fill: parent
        color: page.backColor
    }

    WaveItem {
        id: waveObj
        objectName: "waveObj"
        x: 0
        y: 0
        width: page.width - page.tableWidth
        height: page.height - waveScrollBar.height
    }

    Connections {
        target: waveObj
        onSigDoubleClick: root.isFullScreen = !root.isFullScreen
    }

    Element.MyScrollBar {
        id: waveScrollBar
        objectName: "waveScrollBar"

        // True while the user holds the bar: only then does a position
        // change come from the user and go to the waveform.
        property bool isUserDragging: false

        anchors.left: waveObj.left
        anchors.right: waveObj.right
        anchors.top: waveObj.bottom
        height: 16
        orientation: Qt.Horizontal
        controlNormalColor: "#158FC0"
        controlbgColor: "#B9D4DF"
        size: waveObj.scrollSize
        position: waveObj.scrollPos

        onPositionChanged: {
            if (isUserDragging)
                waveObj.curScrollPos = position
        }
        onPressedChanged: {
            isUserDragging = pressed
            if (!pressed)
                waveObj.curScrollPos = position
        }
    }

    // The value table.
    Item {
        id: table
        objectName: "valueTable"
        visible: !page.fullScreen
        x: page.width - page.tableWidth
        width: page.tableWidth
        height: page.height

        Row {
            id: header
            objectName: "valueHeader"
            Repeater {
                model: page.headAry[page.columnGroup]
                Rectangle {
                    width: page.columnWidth
                    height: 36
                    color: "#5D97AF"
                    border.color: "#001F3D"
                    Text {
                        anchors.fill: parent
                        text: qsTr(modelData)
                        color: "#FFFFFF"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: root.font
                        font.pointSize: 9
                    }
                }
            }
        }

        // A double click on the header also switches the full screen.
        MouseArea {
            anchors.fill: header
            onDoubleClicked: root.isFullScreen = !root.isFullScreen
        }

        ListView {
            id: valueList
            objectName: "valueList"
            anchors.top: header.bottom
            width: parent.width
            height: parent.height - header.height
            clip: true
            model: TableValueModel
            boundsBehavior: Flickable.StopAtBounds
            // The model announces only the rows in view: it follows the page's
            // scrolling.
            onContentYChanged: TableValueModel.yAxisPos = Math.max(0, Math.round(contentY))
            ScrollBar.vertical: Element.MyScrollBar {}

            delegate: Row {
                id: valueRow
                // The row's texts by role, in column order.
                readonly property var cells: [ch, curVal, max, min, ave, pp, A, B, BsubA,
                    calc1, calc2, calc3, calc4, calc5, calc6, calc7, calc8, calc9, calc10]
                readonly property var roleIndex: ({ "ch": 0, "curVal": 1, "max": 2, "min": 3,
                    "ave": 4, "pp": 5, "A": 6, "B": 7, "BsubA": 8, "calc1": 9, "calc2": 10,
                    "calc3": 11, "calc4": 12, "calc5": 13, "calc6": 14, "calc7": 15,
                    "calc8": 16, "calc9": 17, "calc10": 18 })
                objectName: "valueRow" + index
                Repeater {
                    model: page.columns
                    Rectangle {
                        width: page.columnWidth
                        height: page.rowHeight
                        color: "transparent"
                        border.color: "#2A4A5E"
                        Text {
                            anchors.fill: parent
                            text: valueRow.cells[valueRow.roleIndex[modelData]]
                            color: page.textColor
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.family: root.font
                            font.pointSize: 9
                        }
                    }
                }
            }
        }
    }

    // Channel labels on the traces follow the display setting.
    Connections {
        target: WaveControl
        onSigCHLabel: waveObj.sigCHLabelSwitch(WaveControl.chLabel)
    }
    Component.onCompleted: waveObj.sigCHLabelSwitch(WaveControl.chLabel)
}
