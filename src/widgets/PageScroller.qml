import QtQuick
import QtQuick.Controls

// A page's vertical scroller with a scroll bar; what the keyboard reaches
// inside it is scrolled into view, with `revealMargin` to spare.
Flickable {
    id: scroller
    property real revealMargin: 12
    clip: true
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    function reveal(item) {
        const top = item.mapToItem(scroller.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top - revealMargin < contentY)
            contentY = Math.max(0, top - revealMargin)
        else if (bottom + revealMargin > contentY + height)
            contentY = Math.max(0, Math.min(contentHeight - height, bottom + revealMargin - height))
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
