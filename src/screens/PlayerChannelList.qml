import QtQuick
import Miravo

// The player's list of the channels it can zap through, over the right side
// of the picture: the current one marked and kept in sight, a click plays
// another.
Rectangle {
    id: channelList
    required property PlayerController controller
    width: 380
    color: Qt.rgba(Brand.panel.r, Brand.panel.g, Brand.panel.b, 0.96)

    Item {
        id: listHeader
        width: parent.width
        height: 56
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Canales"
            color: "white"
            font.pixelSize: 18
            font.bold: true
        }
        BarButton {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon_: "close"
            onClicked: channelList.controller.closeChannelList()
        }
    }
    ListView {
        id: channels
        anchors.top: listHeader.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: channelList.controller.channels
        delegate: Rectangle {
            required property var modelData
            required property int index
            readonly property bool current: index === channelList.controller.currentIndex
            width: channels.width
            height: 60
            color: current ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.35)
                           : (rowHover.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
            HoverHandler { id: rowHover }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 8
                spacing: 10
                Text {
                    width: 40
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.number
                    color: Brand.mutedText
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: 14
                }
                ChannelLogo { url: modelData.logo; name: modelData.name; size: 40; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    width: 380 - 40 - 40 - 60 - 40
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    color: "white"
                    elide: Text.ElideRight
                    font.pixelSize: 15
                }
                Icon { visible: current; name: "play_arrow"; size: 22; color: Brand.liveCyan; anchors.verticalCenter: parent.verticalCenter }
            }
            MouseArea { anchors.fill: parent; onClicked: channelList.controller.openIndex(index) }
        }
        function keepCurrentInSight() {
            const max = Math.max(0, contentHeight - height)
            const target = channelList.controller.listScrollTarget(contentY, channelList.controller.currentIndex, max)
            if (target !== contentY)
                contentY = target
        }
        onCountChanged: keepCurrentInSight()
        onVisibleChanged: if (visible) keepCurrentInSight()
        Connections {
            target: channelList.controller
            function onChanged() { channels.keepCurrentInSight() }
        }
    }
}
