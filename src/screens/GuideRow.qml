import QtQuick
import Miravo

// One row slot of the guide: the channel (number, logo, name) and its
// programmes inside the visible hours, each block as wide as it is long.
// The slot shows the controller's first row shown plus its index; blocks
// follow the row's GuideRowModel.
Item {
    id: slot
    required property int index
    property GuideController controller
    property real channelWidth: 220
    readonly property real pps: controller ? controller.pixelsPerMinute / 60 : 0.1
    readonly property bool focusedRow: rows.present && controller && rows.row === controller.focusRow
    height: 64
    visible: rows.present

    GuideRowModel {
        id: rows
        objectName: "guideRowModel"
        controller: slot.controller
        slot: slot.index
    }

    // The channel.
    Rectangle {
        id: channel
        width: slot.channelWidth
        height: parent.height
        color: slot.focusedRow ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.16) : Brand.panel
        Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Brand.line }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Brand.line; opacity: 0.6 }
        Text {
            id: number
            x: 8
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            text: rows.numberText
            color: Brand.mutedText
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
        ChannelLogo {
            id: logo
            anchors.left: number.right
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            url: rows.logo
            name: rows.name
            size: 40
        }
        Text {
            anchors.left: logo.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: rows.name
            color: "white"
            font.pixelSize: 13
            font.weight: slot.focusedRow ? Font.DemiBold : Font.Normal
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    // The programmes.
    Item {
        id: lane
        objectName: "guideLane"
        x: slot.channelWidth
        width: slot.width - slot.channelWidth
        height: parent.height
        clip: true

        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Brand.line; opacity: 0.6 }

        // A click opens what airs at that moment (the blocks take no mouse
        // of their own: one area per row instead of one per block), or the
        // channel where the guide has nothing.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: (mouse) => slot.controller.openAt(rows.row, slot.controller.viewStart + Math.floor(mouse.x / slot.pps))
        }

        Rectangle {
            visible: rows.count === 0
            x: 2
            y: 3
            width: parent.width - 4
            height: parent.height - 6
            radius: 8
            color: Brand.surface
            opacity: 0.55
            border.width: slot.focusedRow && slot.controller.focusStart < 0 ? 2 : 0 // qmllint disable type
            border.color: "white"
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 14
                text: rows.placeholder
                color: Brand.mutedText
                font.pixelSize: 13
            }
        }

        Repeater {
            model: rows
            delegate: Rectangle {
                id: block
                required property var start
                required property var stop
                required property string title
                required property string hours
                required property bool onAir
                required property bool past
                required property bool archive
                readonly property bool focused: slot.focusedRow && slot.controller.focusStart === start
                objectName: "guideBlock"
                x: (start - slot.controller.viewStart) * slot.pps + 1
                y: 3
                width: Math.max(2, (stop - start) * slot.pps - 2)
                height: slot.height - 6
                radius: 8
                color: onAir ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, focused ? 0.55 : 0.32)
                             : (focused ? Brand.line : Brand.surface)
                opacity: past && !focused ? 0.62 : 1
                border.width: focused ? 2 : (onAir ? 1 : 0)
                border.color: focused ? "white" : Brand.accent

                // Kept in view when the programme began before the window.
                readonly property real textX: Math.max(10, -x + 10)
                Text {
                    x: block.textX
                    y: 9
                    width: Math.max(0, block.width - block.textX - (block.archive ? 30 : 10))
                    text: block.title
                    color: "white"
                    font.pixelSize: 14
                    font.weight: block.onAir || block.focused ? Font.DemiBold : Font.Normal
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    x: block.textX
                    y: 33
                    width: Math.max(0, block.width - block.textX - 10)
                    text: block.hours
                    color: block.onAir ? Qt.rgba(1, 1, 1, 0.85) : Brand.mutedText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                // Can be watched again from the archive.
                Icon {
                    visible: block.archive && block.width > 40
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    y: 8
                    name: "history"
                    size: 16
                    color: Brand.liveCyan
                }
            }
        }
    }
}
