import QtQuick
import Qt5Compat.GraphicalEffects
import Miravo.Widgets

// One sports event: the league with the state badge, then the two sides
// around the start time or the score. What it shows comes from
// EventCardRules; a click or Enter emits tap. Give it a width; its height
// follows from the content, the same for every card.
Hoverable {
    id: card
    // An EventItem.
    property var event
    readonly property bool live: event ? event.isLive : false
    readonly property string eventState: event ? event.state : ""
    readonly property bool scoreShown: event ? EventCardRules.showsScore(event) : false
    readonly property string detail: event ? EventCardRules.detailText(event) : ""

    width: 340
    implicitWidth: width
    implicitHeight: 14 + 20 + 12 + teamHeight + 14
    height: implicitHeight
    readonly property int teamHeight: 48 + 6 + 34

    // The box is clipped to rounded corners; the gradient runs corner to corner.
    Item {
        id: box
        anchors.fill: parent
        LinearGradient {
            anchors.fill: parent
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            source: Rectangle { width: box.width; height: box.height; radius: 14 }
            gradient: Gradient {
                GradientStop { position: 0; color: card.live ? "#4A1230" : "#12285E" }
                GradientStop { position: 1; color: card.live ? "#0E1330" : "#0A1430" }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: "transparent"
            border.width: card.active ? 2 : 1
            border.color: card.active ? Brand.accent
                                      : card.live ? Qt.rgba(Brand.liveCyan.r, Brand.liveCyan.g, Brand.liveCyan.b, 0.6)
                                                  : "#26365C"
            Behavior on border.color { ColorAnimation { duration: 150 } }
            Behavior on border.width { NumberAnimation { duration: 150 } }
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        // League and state.
        Row {
            width: parent.width
            height: 20
            spacing: 0
            NetImage {
                id: leagueLogo
                visible: card.event && card.event.leagueLogo.length > 0
                width: visible ? 20 : 0
                height: 20
                url: card.event ? card.event.leagueLogo : ""
                fit: Image.PreserveAspectFit
                cacheWidth: Math.ceil(20 * Screen.devicePixelRatio)
                cacheHeight: cacheWidth
                placeholder: Item {}
            }
            Item { width: leagueLogo.visible ? 8 : 0; height: 1 }
            Text {
                width: parent.width - leagueLogo.width - (leagueLogo.visible ? 8 : 0) - badge.width - 8
                anchors.verticalCenter: parent.verticalCenter
                text: card.event ? EventCardRules.leagueText(card.event) : ""
                color: Brand.mutedText
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item { width: 8; height: 1 }
            StateBadge {
                id: badge
                eventState: card.eventState
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        // Home, time or score, away.
        Row {
            width: parent.width
            height: card.teamHeight
            readonly property real side: (width - 82) / 2
            Team {
                width: parent.side
                name: card.event ? card.event.homeName : ""
                logo: card.event ? card.event.homeLogo : ""
            }
            // Level with the middle of the badges.
            Item {
                width: 82
                height: parent.height
                Text {
                    id: middle
                    objectName: "eventMiddle"
                    width: parent.width
                    y: 24 - height / 2
                    horizontalAlignment: Text.AlignHCenter
                    text: card.event ? EventCardRules.middleText(card.event) : ""
                    color: "white"
                    font.pixelSize: card.scoreShown ? 22 : 18
                    font.weight: card.scoreShown ? Font.Black : Font.ExtraBold
                    // "10:45 PM" is wider than the column at 18: it shrinks to fit.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 11
                }
                Text {
                    visible: card.detail.length > 0
                    anchors.top: middle.bottom
                    anchors.topMargin: 2
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: card.detail
                    color: Brand.liveCyan
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Team {
                width: parent.side
                name: card.event ? card.event.awayName : ""
                logo: card.event ? card.event.awayLogo : ""
            }
        }
    }

    // A side: its badge (a shield while it loads, fails or has none) and its name.
    component Team: Column {
        id: team
        property string name
        property string logo
        spacing: 6
        Item {
            width: 48
            height: 48
            anchors.horizontalCenter: parent.horizontalCenter
            NetImage {
                anchors.fill: parent
                url: team.logo
                fit: Image.PreserveAspectFit
                cacheWidth: Math.ceil(48 * Screen.devicePixelRatio)
                cacheHeight: cacheWidth
                placeholder: Item {
                    Icon {
                        anchors.centerIn: parent
                        name: "shield"
                        size: 40
                        color: Brand.line
                    }
                }
            }
        }
        Text {
            width: team.width
            height: 34
            text: team.name
            color: "white"
            font.pixelSize: 13
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    // "EN VIVO" with its pulsing dot, "FINAL" or "PRÓXIMO".
    component StateBadge: Rectangle {
        id: stateBadge
        property string eventState
        readonly property bool live: eventState === "in"
        width: badgeRow.implicitWidth + 14
        height: 20
        radius: 6
        color: live ? Brand.liveCyan : eventState === "post" ? "#2A3756" : Brand.deepAccent
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 5
            Pulse {
                visible: stateBadge.live
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: EventCardRules.badgeText(stateBadge.eventState)
                color: stateBadge.live ? "#031326" : "white"
                font.pixelSize: 11
                font.weight: Font.Black
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // A white dot that steps between bright and faint twice a second while
    // it is shown and its window is in front; otherwise it stays bright.
    component Pulse: Rectangle {
        id: pulse
        width: 7
        height: 7
        radius: 3.5
        color: "white"
        opacity: beat.lit ? 1 : 0.25
        PulseBeat {
            id: beat
            running: pulse.visible && pulse.Window.active
        }
    }
}
