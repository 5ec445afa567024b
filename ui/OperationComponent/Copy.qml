import QtQuick 2.12
import "../Component" as Element

// "Copy to" of the operation screen: one wave channel's calculation (not its
// switch or colour) to the ticked wave channels.
Element.CopyPopup {
    channels: {
        var names = []
        for (var i = 1; i <= 30; ++i)
            names.push("W" + i)
        return names
    }
    source: "W1"
    onApplied: OperationControl.copyData = { "sourceCh": sourceCh, "copyTo": copyTo }
}
