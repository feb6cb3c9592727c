import QtQuick
import QtQuick.Controls
import Miravo.Widgets

// The category column of the browsing pages: one entry per element of
// `entries` ({id, name, count}), in the given order. The selected entry is
// tinted; others darken while hovered or focused. A click, or Enter/Space on
// the focused entry, emits chosen(id). A negative count is not shown.
ListView {
    id: list
    property var entries: []
    property string selectedId
    signal chosen(string id)

    implicitWidth: 250
    clip: true
    spacing: 4
    topMargin: 12
    bottomMargin: 12
    leftMargin: 10
    rightMargin: 14
    boundsBehavior: Flickable.StopAtBounds
    model: entries
    activeFocusOnTab: false
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    delegate: Hoverable {
        id: entry
        required property var modelData
        readonly property bool selected: modelData.id === list.selectedId
        objectName: "category:" + modelData.id
        width: ListView.view.width - list.leftMargin - list.rightMargin
        height: Math.max(46, label.implicitHeight + 22)
        onTap: list.chosen(modelData.id)

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: entry.selected ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.16)
                                  : (entry.active ? Qt.rgba(0, 0, 0, 0.32) : "transparent")
            border.width: entry.selected ? 1 : 0
            border.color: Brand.accent
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        Text {
            id: label
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: count.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: entry.modelData.name
            color: entry.selected || entry.active ? "white" : Qt.rgba(1, 1, 1, 0.82)
            font.pixelSize: 14
            font.weight: entry.selected ? Font.Bold : Font.Normal
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        Text {
            id: count
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            // Empty rather than sized to nothing: a Text whose width follows
            // its own implicit width makes a binding loop.
            text: entry.modelData.count >= 0 ? entry.modelData.count : ""
            color: Brand.mutedText
            font.pixelSize: 12
        }
    }
}
