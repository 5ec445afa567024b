import QtQuick 2.12
import "../Component" as Element

// "Copy to" of the trigger screen: one channel's start and stop conditions
// to the ticked channels of the same unit.
Element.CopyPopup {
    channels: TriggerControl.allChName
    source: TriggerControl.setupChName
    onApplied: TriggerControl.copyData = { "sourceCh": sourceCh, "copyTo": copyTo }
}
