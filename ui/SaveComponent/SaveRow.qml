import QtQuick 2.12
import "../Component" as Element

// One labelled row of the save pages: the label, then the row's controls.
// A row whose setting a run takes at its start is `runLocked`: it shows
// disabled during a run or monitor mode, and the page's guard answers a
// touch on it.
Row {
    property alias label: title.txt
    property int rowHeight: 36
    property bool runLocked: false
    enabled: !(runLocked && root.isbegins)
    opacity: enabled ? 1 : 0.5
    spacing: 10
    Element.MyLabel {
        id: title
        width: 220
        height: parent.rowHeight
    }
}
