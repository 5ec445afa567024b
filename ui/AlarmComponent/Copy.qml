import QtQuick 2.12
import "../Component" as Element

// "Copy to" of the alarm screen: one channel's eight alarms to the ticked
// channels of the same unit.
Element.CopyPopup {
    channels: AlarmControl.allChName
    source: AlarmControl.setupChName
    onApplied: AlarmControl.copyData = { "sourceCh": sourceCh, "copyTo": copyTo }
}
