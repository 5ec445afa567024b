import QtQuick 2.12

// While a run is active the settings it depends on keep their values: their
// controls, marked with a property `runLocked` set to true, are disabled by
// their page and look so. A disabled control takes no touch, so a guard
// watches the taps that land on one and answers with `refused(item)`, `item`
// being the marked control; the page then tells the user why. A guard only
// looks on: the page's items get every press as they would with no run, so
// a drag that starts on a locked control scrolls the list or page under it
// and says nothing.
//
// A page's guard answers for what is not in a Flickable. A Flickable (a
// list, a page that scrolls) whose content holds locked controls has a guard
// of its own, named by `flickable`: it lies in that content, where the
// Flickable still sees each press and turns a drag into a scroll.
Item {
    id: guard

    property bool active: root.isbegins
    property Item flickable: null

    signal refused(var item)

    // The marked item that is, or holds, the visible item of `item` under
    // its point p (this guard and other Flickables left out); null when
    // there is none.
    function lockedUnder(item, p) {
        if (item.runLocked === true)
            return item
        var kids = item.children
        for (var i = 0; i < kids.length; ++i) {
            var kid = kids[i]
            if (kid === guard || !kid.visible || kid.flickableDirection !== undefined)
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

    function refuse(item) {
        refused(item)
    }

    Component.onCompleted: {
        if (flickable)
            parent = flickable.contentItem
    }

    width: flickable ? flickable.width : parent ? parent.width : 0
    height: flickable ? Math.max(flickable.height, flickable.contentHeight)
                      : parent ? parent.height : 0
    // Behind the rest: a control that takes touches takes them first, as
    // with no run, and a press that nothing takes is seen here.
    z: -1

    TapHandler {
        // A passive grab: a press that moves past the drag threshold is a
        // drag of whatever took it, and no tap.
        gesturePolicy: TapHandler.DragThreshold
        enabled: guard.active
        onTapped: {
            var at = guard.parent.mapFromItem(null, eventPoint.scenePosition.x,
                                              eventPoint.scenePosition.y)
            var marked = guard.lockedUnder(guard.parent, at)
            // Once the touch is delivered: the answer may wait for the user
            // in a modal prompt.
            if (marked)
                Qt.callLater(guard.refuse, marked)
        }
    }
}
