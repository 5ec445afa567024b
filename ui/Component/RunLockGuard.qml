import QtQuick 2.12

// While a run is active the settings it depends on keep their values: their
// controls, marked with a property `runLocked` set to true, are disabled by
// their page and look so. A disabled control takes no touch, so this cover
// over its parent watches the taps that land on one and answers with
// `refused(item)`, `item` being the marked control; the page then tells the
// user why. The cover only looks on: every press still goes to what lies
// below, so a drag that starts on a locked control scrolls the list or page
// under it as it would with no run, and says nothing.
Item {
    id: guard

    property bool active: root.isbegins

    signal refused(var item)

    // The marked item that is, or holds, the visible item of `item` under
    // its point p (this cover left out); null when there is none.
    function lockedUnder(item, p) {
        if (item.runLocked === true)
            return item
        var kids = item.children
        for (var i = 0; i < kids.length; ++i) {
            var kid = kids[i]
            if (kid === guard || !kid.visible)
                continue
            var q = item.mapToItem(kid, p.x, p.y)
            if (q.x >= 0 && q.y >= 0 && q.x < kid.width && q.y < kid.height) {
                var marked = lockedUnder(kid, q)
                if (marked)
                    return marked
            }
        }
        return null
    }

    anchors.fill: parent
    z: 1

    TapHandler {
        // A passive grab: a press that moves past the drag threshold is a
        // drag of whatever took it below, and no tap.
        gesturePolicy: TapHandler.DragThreshold
        enabled: guard.active
        onTapped: {
            var at = guard.parent.mapFromItem(null, eventPoint.scenePosition.x,
                                              eventPoint.scenePosition.y)
            var marked = guard.lockedUnder(guard.parent, at)
            if (marked)
                guard.refused(marked)
        }
    }
}
