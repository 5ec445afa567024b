import QtQuick 2.12
import QtQuick.Controls 2.12
import WaveItem 1.0
import "../Component" as Element

// The waveform with its scroll bar and the value table: one row per
// switched-on channel, the columns chosen by the numerical display type
// (current values with their statistics, the cursor readings, or the
// calculation results). The display choice shows the waveform alone, the
// table alone over the whole page, or both side by side. A double click on
// the waveform switches the full-screen display, which gives the page the
// whole screen; the waveform then shows alone unless the table was chosen
// alone.
//
// The waveform item stays while the table shows alone: it is the one
// start-up handed to the controls.
Item {
    id: page
    objectName: "waveValuePage"

    // 0 "Wave", 1 "Value", 2 "Wave+Value" (the alarm list is another page).
    property int displayIndex: 2
    readonly property bool fullScreen: root.isFullScreen
    readonly property bool showWave: displayIndex !== 1
    readonly property bool showTable: displayIndex === 1 || (displayIndex === 2 && !fullScreen)
    readonly property color backColor: SystemSetupControl.waveBgColor !== 0 ? "#FFFFFF" : "#000000"
    readonly property color textColor: SystemSetupControl.waveBgColor !== 0 ? "#1E3543" : "#FFFFFF"
    // Beside the waveform the table is as wide as six columns need.
    readonly property int sideTableWidth: 440
    readonly property int tableWidth: !showTable ? 0 : (showWave ? sideTableWidth : width)
    readonly property int rowHeight: 42
    // Alone over the page the table is read from further away.
    readonly property real cellPointSize: showWave ? 9 : 12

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
    // A channel name ("R7-30") and a value with its unit ("-123.45mV") fit
    // their columns; where the columns do not fit the table they scroll
    // sideways instead of getting narrower.
    readonly property int chColumnWidth: 64
    readonly property int minValueWidth: 75
    readonly property int valueColumnWidth: columns.length < 2 ? 0
        : Math.max(minValueWidth, Math.floor((tableWidth - chColumnWidth) / (columns.length - 1)))
    readonly property int rowWidth: chColumnWidth + (columns.length - 1) * valueColumnWidth

    function columnWidth(index) {
        return index === 0 ? chColumnWidth : valueColumnWidth
    }

    Rectangle {
        anchors.fill: parent
        color: page.backColor
    }

    WaveItem {
        id: waveObj
        objectName: "waveObj"
        x: 0
        y: 0
        visible: page.showWave
        width: page.showWave ? page.width - page.tableWidth : page.width
        height: page.height - waveScrollBar.height
    }

    Connections {
        target: waveObj
        onSigDoubleClick: ScreenControl.setFullScreen(!root.isFullScreen)
    }

    Element.MyScrollBar {
        id: waveScrollBar
        objectName: "waveScrollBar"

        // True while the user holds the bar: only then does a position
        // change come from the user and go to the waveform.
        property bool isUserDragging: false

        visible: page.showWave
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
    Flickable {
        id: table
        objectName: "valueTable"
        visible: page.showTable
        x: page.width - page.tableWidth
        width: page.tableWidth
        height: page.height
        clip: true
        contentWidth: page.rowWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.horizontal: Element.MyScrollBar {
            visible: table.contentWidth > table.width
        }

        Row {
            id: header
            objectName: "valueHeader"
            Repeater {
                model: page.headAry[page.columnGroup]
                Rectangle {
                    width: page.columnWidth(index)
                    height: 36
                    color: "#5D97AF"
                    border.color: "#001F3D"
                    Text {
                        anchors.fill: parent
                        anchors.margins: 2
                        text: qsTr(modelData)
                        color: "#FFFFFF"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: 6
                        elide: Text.ElideRight
                        font.family: root.font
                        font.pointSize: page.cellPointSize
                    }
                }
            }
        }

        // A double click on the header also switches the full screen.
        MouseArea {
            anchors.fill: header
            onDoubleClicked: ScreenControl.setFullScreen(!root.isFullScreen)
        }

        ListView {
            id: valueList
            objectName: "valueList"
            anchors.top: header.bottom
            width: page.rowWidth
            height: table.height - header.height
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
                        width: page.columnWidth(index)
                        height: page.rowHeight
                        color: "transparent"
                        border.color: "#2A4A5E"
                        Text {
                            objectName: "cell_" + modelData
                            anchors.fill: parent
                            anchors.leftMargin: 3
                            anchors.rightMargin: 3
                            text: valueRow.cells[valueRow.roleIndex[modelData]]
                            color: page.textColor
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            // A long value (an exponent, a long unit) gets a
                            // smaller font before it would be cut.
                            fontSizeMode: Text.HorizontalFit
                            minimumPointSize: 6
                            elide: Text.ElideRight
                            font.family: root.font
                            font.pointSize: page.cellPointSize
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
