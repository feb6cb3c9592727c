import QtQuick
import QtQuick.Controls

// A page's vertical scroller with a scroll bar; what the keyboard reaches
// inside it is scrolled into view.
Flickable {
    id: scroller
    clip: true
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    function reveal(item) {
        const top = item.mapToItem(scroller.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top - 12 < contentY)
            contentY = Math.max(0, top - 12)
        else if (bottom + 12 > contentY + height)
            contentY = Math.max(0, Math.min(contentHeight - height, bottom + 12 - height))
    }

    Connections {
        target: scroller.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() {
            const item = scroller.Window.activeFocusItem
            if (!item || !scroller.visible) return
            for (let p = item.parent; p; p = p.parent)
                if (p === scroller.contentItem) {
                    scroller.reveal(item)
                    return
                }
        }
    }
}
