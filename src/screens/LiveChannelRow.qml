import QtQuick
import QtQuick.Controls
import Miravo

// One channel of the Live TV list: number, logo, name and the favourite
// star. A single click previews once the double-click interval has passed
// without a second click; a double click opens the channel full-window.
// Enter or Space previews the focused row.
FocusScope {
    id: row
    required property int index
    required property string name
    required property string numberText
    required property string logo
    required property bool favourite
    required property var streamId
    property LiveController controller

    readonly property bool selected: controller && controller.hasSelection && controller.selectedId === streamId // qmllint disable type
    readonly property bool active: mouse.containsMouse || row.activeFocus
    height: 64
    activeFocusOnTab: true

    ListView.onReused: singleClick.stop()
    ListView.onPooled: singleClick.stop()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (!event.isAutoRepeat) row.controller.previewRow(row.index)
            event.accepted = true
        }
    }

    Timer {
        id: singleClick
        interval: Application.styleHints.mouseDoubleClickInterval
        onTriggered: row.controller.previewRow(row.index)
    }

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 12
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        radius: 10
        color: row.selected ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.16)
                            : (row.active ? Qt.rgba(0, 0, 0, 0.32) : "transparent")
        border.width: row.selected ? 1 : 0
        border.color: Brand.accent
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: singleClick.restart()
        onDoubleClicked: {
            singleClick.stop()
            row.controller.fullscreenRow(row.index)
        }
    }

    Text {
        id: number
        x: 12
        width: 42
        anchors.verticalCenter: parent.verticalCenter
        text: row.numberText
        color: Brand.mutedText
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
    }
    ChannelLogo {
        id: logo
        anchors.left: number.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        url: row.logo
        name: row.name
        size: 42
    }
    Text {
        anchors.left: logo.right
        anchors.leftMargin: 12
        anchors.right: star.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: row.name
        color: "white"
        font.pixelSize: 14
        font.weight: row.selected ? Font.DemiBold : Font.Normal
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    AbstractButton {
        id: star
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        opacity: row.favourite || row.active || star.activeFocus || star.hovered ? 1 : 0
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: row.controller.toggleFavouriteRow(row.index)
        ToolTip.visible: hovered || visualFocus
        ToolTip.delay: 400
        ToolTip.text: row.favourite ? "Quitar de favoritos" : "Agregar a favoritos"
        background: Rectangle {
            radius: 18
            color: star.hovered || star.visualFocus ? Qt.rgba(1, 1, 1, 0.1) : "transparent"
        }
        contentItem: Icon {
            name: row.favourite ? "star" : "star_border"
            size: 22
            color: row.favourite ? Brand.starAmber : Brand.mutedText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
