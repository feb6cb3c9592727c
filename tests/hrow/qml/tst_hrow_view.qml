import QtQuick
import QtTest
import Miravo

Item {
    id: top
    width: 800
    height: 600

    // A page that scrolls vertically around the row, as the pages do.
    Component {
        id: pageC
        Flickable {
            property alias row: row
            width: 800
            height: 600
            contentHeight: 2000
            HRow {
                id: row
                width: 800
                height: 200
                gap: 16
                horizontalMargin: 4
                verticalMargin: 6
                arrowSize: 38
                arrowBottomInset: 30
                wheel: true
                delegate: Hoverable {
                    required property int index
                    objectName: "item" + index
                    width: 150
                    height: 150
                    Rectangle { anchors.fill: parent; color: parent.active ? "steelblue" : "gray" }
                }
            }
        }
    }

    function arrow(row, name) {
        for (let i = 0; i < row.children.length; ++i)
            if (row.children[i].objectName === name) return row.children[i]
        return null
    }

    TestCase {
        name: "HRow"
        when: windowShown

        function test_fitsShowsNoArrowsAndLeavesTheWheelToThePage() {
            const page = createTemporaryObject(pageC, top)
            page.row.count = 3
            waitForRendering(page)
            compare(page.row.maxOffset, 0)
            verify(!arrow(page.row, "hrowLeft").visible)
            verify(!arrow(page.row, "hrowRight").visible)
            mouseWheel(page.row, 300, 80, 0, -120)
            tryVerify(() => page.contentY > 0, 2000, "the page scrolled")
            compare(page.row.offset, 0)
        }

        function test_rightArrowNearTheEndStopsThereAndHides() {
            const page = createTemporaryObject(pageC, top)
            page.row.count = 8 // 8 × 150 + 7 × 16 + 2 × 4 = 1320: 520 to scroll
            waitForRendering(page)
            compare(page.row.maxOffset, 520)
            const right = arrow(page.row, "hrowRight")
            const left = arrow(page.row, "hrowLeft")
            tryVerify(() => right.visible && !left.visible)
            // The arrows sit beside the posters: centred in 200 − 30.
            compare(right.y + right.height / 2, 85)
            mouseClick(right)
            tryCompare(page.row, "offset", 520, 2000)
            tryVerify(() => !right.visible && left.visible)
            mouseClick(left)
            tryCompare(page.row, "offset", 0, 2000)
            tryVerify(() => right.visible && !left.visible)
        }

        function test_wheelScrollsTheRowNotThePage() {
            const page = createTemporaryObject(pageC, top)
            page.row.count = 20
            waitForRendering(page)
            mouseWheel(page.row, 300, 80, 0, -120)
            tryVerify(() => page.row.offset > 0)
            compare(page.contentY, 0)
            page.row.wheel = false
            const before = page.row.offset
            mouseWheel(page.row, 300, 80, 0, -120)
            tryVerify(() => page.contentY > 0, 2000, "without wheel the page scrolls")
            compare(page.row.offset, before)
        }

        function test_keyboardWalksTheItemsIntoView() {
            const page = createTemporaryObject(pageC, top)
            page.row.count = 20
            waitForRendering(page)
            const first = page.row.list.itemAtIndex(0)
            first.forceActiveFocus()
            for (let i = 0; i < 9; ++i) keyClick(Qt.Key_Right)
            const focused = page.row.list.itemAtIndex(9)
            verify(focused && focused.activeFocus, "focus on the tenth item")
            // Fully inside the row once the slide is done.
            tryVerify(() => {
                const p = focused.mapToItem(page.row, 0, 0)
                return p.x >= 0 && p.x + focused.width <= page.row.width
            }, 2000)
            keyClick(Qt.Key_Left)
            verify(page.row.list.itemAtIndex(8).activeFocus)
            // Enter on a focused arrow moves the row.
            const left = arrow(page.row, "hrowLeft")
            tryVerify(() => left.visible)
            left.forceActiveFocus()
            const before = page.row.offset
            keyClick(Qt.Key_Return)
            tryVerify(() => page.row.offset < before, 2000)
        }
    }
}
