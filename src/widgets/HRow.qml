import QtQuick
import Miravo.Widgets

// A horizontally scrolling row of items with round arrow buttons at its
// edges, no scroll bar. It can be dragged sideways; with `wheel` set a mouse
// wheel scrolls it too (and the page around it does not scroll while the row
// can). An arrow scrolls three quarters of the row's width.
//
// Items come from `delegate`, built for each index of `model`; `model`
// defaults to `count`, so a plain number of items works, and any list model
// does too. Delegates read `index` (and their model's roles) as in a
// ListView, and size themselves; `itemHeight` is the height left inside the
// vertical margins.
//
// Keyboard: Tab reaches the items and the arrows; Left/Right move the focus
// between items; a focused item is scrolled into view.
FocusScope {
    id: root

    property int count: 0
    property var model: count
    property Component delegate
    // Blank width between two items.
    property real gap: 16
    // Inner margin of the scrolling list.
    property real horizontalMargin: 0
    property real verticalMargin: 0
    property real leftMargin: horizontalMargin
    property real rightMargin: horizontalMargin
    property real topMargin: verticalMargin
    property real bottomMargin: verticalMargin
    // Diameter of the arrow buttons; they are centred in the row's height
    // minus `arrowBottomInset` (beside posters, not beside their titles).
    property real arrowSize: 38
    property real arrowBottomInset: 0
    property bool wheel: false

    readonly property bool canGoLeft: scroll.canGoLeft
    readonly property bool canGoRight: scroll.canGoRight
    readonly property real itemHeight: Math.max(0, height - topMargin - bottomMargin)
    // The scrolling list, for callers that need to position it.
    readonly property alias list: list
    readonly property real offset: list.contentX - list.originX + list.leftMargin
    readonly property real maxOffset: Math.max(0, list.contentWidth + list.leftMargin + list.rightMargin - list.width)

    implicitHeight: 300

    function _setOffset(value) {
        list.contentX = value + list.originX - list.leftMargin
    }

    function _update() {
        scroll._update(offset, maxOffset)
    }

    // Back to the first item at once (a row filled with other items).
    function toStart() {
        slide.stop()
        _setOffset(0)
    }

    function _move(direction) {
        const target = scroll.moveTarget(offset, maxOffset, direction, root.width)
        slide.stop()
        slide.from = list.contentX
        slide.to = target + list.originX - list.leftMargin
        slide.start()
    }

    function _onWheel(event) {
        const target = scroll.wheelTarget(offset, maxOffset, event.pixelDelta, event.angleDelta)
        if (target === undefined) {
            event.accepted = false
            return
        }
        slide.stop()
        _setOffset(target)
        event.accepted = true
    }

    // The delegate (a direct child of the list's content) that holds `item`.
    function _delegateOf(item) {
        while (item && item.parent !== list.contentItem) item = item.parent
        return item
    }

    function _reveal(item) {
        const d = _delegateOf(item)
        if (!d) return
        const left = d.x - list.originX
        const right = left + d.width + list.leftMargin + list.rightMargin
        let target = offset
        if (left < target) target = left
        else if (right > target + list.width) target = right - list.width
        target = Math.max(0, Math.min(maxOffset, target))
        if (Math.abs(target - offset) < 0.5) return
        slide.stop()
        slide.from = list.contentX
        slide.to = target + list.originX - list.leftMargin
        slide.start()
    }

    function _focusStep(step) {
        const d = _delegateOf(Window.activeFocusItem)
        if (!d) return false
        const index = list.indexAt(d.x + d.width / 2, d.y + d.height / 2)
        const next = index + step
        if (index < 0 || next < 0 || next >= list.count) return false
        let target = list.itemAtIndex(next)
        if (!target) {
            list.positionViewAtIndex(next, ListView.Contain)
            target = list.itemAtIndex(next)
        }
        if (!target) return false
        target.forceActiveFocus(step < 0 ? Qt.BacktabFocusReason : Qt.TabFocusReason)
        return true
    }

    HRowScroll { id: scroll }

    ListView {
        id: list
        objectName: "hrowList"
        anchors.fill: parent
        anchors.topMargin: root.topMargin
        anchors.bottomMargin: root.bottomMargin
        orientation: ListView.Horizontal
        spacing: root.gap
        leftMargin: root.leftMargin
        rightMargin: root.rightMargin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        model: root.model
        delegate: root.delegate

        onContentXChanged: root._update()
        onContentWidthChanged: updateSoon.restart()
        onOriginXChanged: updateSoon.restart()
        onWidthChanged: updateSoon.restart()
        onCountChanged: updateSoon.restart()

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Left) event.accepted = root._focusStep(-1)
            else if (event.key === Qt.Key_Right) event.accepted = root._focusStep(1)
        }
    }

    NumberAnimation {
        id: slide
        target: list
        property: "contentX"
        duration: scroll.moveDuration
        easing.type: Easing.OutCubic
    }

    // Above the list so that it sees wheel events first; it takes no clicks
    // and no hover, and hands back what it does not claim.
    MouseArea {
        anchors.fill: parent
        enabled: root.wheel
        acceptedButtons: Qt.NoButton
        onWheel: (event) => root._onWheel(event)
    }

    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (item && root._delegateOf(item)) root._reveal(item)
        }
    }

    component Arrow: Hoverable {
        id: arrow
        property string icon
        width: root.arrowSize
        height: root.arrowSize
        y: Math.max(0, (root.height - root.arrowBottomInset - root.arrowSize) / 2)
        z: 2
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: arrow.active ? Brand.accent : Qt.rgba(0.01, 0.04, 0.12, 0.88)
            border.width: 1
            border.color: arrow.active ? Brand.accent : Qt.rgba(1, 1, 1, 0.22)
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        Icon {
            anchors.centerIn: parent
            name: arrow.icon
            size: root.arrowSize * 0.65
            color: "white"
        }
    }

    Arrow {
        objectName: "hrowLeft"
        icon: "chevron_left"
        x: 4
        visible: root.canGoLeft
        onTap: root._move(-1)
    }
    Arrow {
        objectName: "hrowRight"
        icon: "chevron_right"
        x: root.width - width - 4
        visible: root.canGoRight
        onTap: root._move(1)
    }

    // Arrows are worked out once the list has settled. A timer of the row's
    // own goes with the row: a deferred call would outlive a row that its
    // page removes in the same turn and run on a destroyed scope.
    Timer {
        id: updateSoon
        interval: 0
        onTriggered: root._update()
    }

    Component.onCompleted: updateSoon.restart()
}
