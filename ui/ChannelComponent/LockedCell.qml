import QtQuick 2.12

// A cell of a list row whose setting the running acquisition depends on: it
// is disabled while a run is active, and the channel page's RunLockGuard
// tells the user why when it is touched.
Item {
    readonly property bool runLocked: true
    enabled: !root.isbegins
}
