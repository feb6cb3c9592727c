import QtQuick
import Qt5Compat.GraphicalEffects
import Miravo.Widgets

// The 2:3 poster tile of movies and series: the poster with its rating,
// favourite mark and watched part, and the title under it. Hover and
// keyboard focus draw the same highlight; a click or Enter emits tap.
Hoverable {
    id: card
    property string title
    property string image
    property string rating
    // Watched part 0..1; below 0 (the default) shows no strip.
    property real progress: -1
    property bool favourite: false
    readonly property string badge: Helpers.ratingBadge(rating)

    width: 160
    implicitWidth: width
    implicitHeight: box.height + 8 + titleText.implicitHeight
    height: implicitHeight

    Item {
        id: box
        width: card.width
        height: Math.round(card.width * 3 / 2)
        scale: card.active ? 1.04 : 1
        z: 1
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

        RectangularGlow {
            anchors.fill: parent
            glowRadius: 9
            spread: 0.1
            cornerRadius: 12 + glowRadius
            color: Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.35)
            opacity: card.active ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }

        RoundedNetImage {
            anchors.fill: parent
            url: card.image
            cacheWidth: Math.ceil(card.width * Screen.devicePixelRatio)
            cacheHeight: Math.ceil(box.height * Screen.devicePixelRatio)
            radius: 10
        }

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 2
            border.color: card.active ? Brand.accent : "transparent"
            Behavior on border.color { ColorAnimation { duration: 150 } }
        }

        Rectangle {
            visible: card.badge.length > 0
            x: 6
            y: 6
            width: ratingRow.implicitWidth + 12
            height: ratingRow.implicitHeight + 6
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.87)
            Row {
                id: ratingRow
                anchors.centerIn: parent
                spacing: 3
                Icon { name: "star"; size: 13; color: Brand.starAmber; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: card.badge
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        Icon {
            visible: card.favourite
            name: "favorite"
            size: 20
            color: Brand.accent
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
        }

        ProgressStrip {
            visible: card.progress >= 0
            value: card.progress
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
        }
    }

    Text {
        id: titleText
        y: box.height + 8
        width: card.width
        text: card.title
        color: card.active ? "white" : Brand.posterTitle
        font.pixelSize: 13
        font.weight: Font.DemiBold
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
}
