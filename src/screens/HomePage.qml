import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// Inicio: the greeting, the line's counts and the rows of what to watch.
// Draws HomeController's state; rows come and go through its row list, so
// a row that did not change keeps its cards and its scroll position.
FocusScope {
    id: screen
    // Given by the shell when the page is built.
    property ShellController shell: null
    property ShellNav nav: null
    property AppContext context
    property PageHost host
    property alias controller: home

    HomeController {
        id: home
        context: screen.context
        events: screen.shell ? screen.shell.events : null
        host: screen.host
    }

    function go(page) {
        if (screen.nav) screen.nav.go(page)
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    // A favourite channel: its logo over its name.
    component ChannelTile: Hoverable {
        id: tile
        property string name
        property string logo
        width: 170
        implicitWidth: 170
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: tile.active ? Brand.surface : Brand.panel
            border.width: tile.active ? 2 : 1
            border.color: tile.active ? Brand.accent : Brand.line
            Behavior on color { ColorAnimation { duration: 140 } }
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 20
            spacing: 8
            ChannelLogo {
                size: 56
                url: tile.logo
                name: tile.name
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                width: parent.width
                text: tile.name
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    // One statistics box: a count of the line that leads to its page.
    component StatBox: Hoverable {
        id: box
        property string icon
        property string number
        property string label
        property color from
        property color to
        implicitHeight: 112
        Rectangle {
            anchors.fill: parent
            radius: 18
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: box.from }
                GradientStop { position: 1; color: box.to }
            }
            border.width: box.active ? 2 : 0
            border.color: "white"
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 18
            Icon {
                name: box.icon
                size: 52
                color: Qt.rgba(1, 1, 1, 0.92)
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    text: box.number
                    color: "white"
                    font.pixelSize: 32
                    font.weight: Font.Black
                }
                Text {
                    text: box.label
                    color: Qt.rgba(1, 1, 1, 0.8)
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }

    PageScroller {
        id: scroller
        objectName: "homeScroll"
        anchors.fill: parent
        contentHeight: page.height + 26 + 40
        Column {
            id: page
            x: 32
            y: 26
            width: scroller.width - 64
            spacing: 0

            // 1. Greeting, date and the account's expiry.
            RowLayout {
                objectName: "homeHeader"
                width: parent.width
                spacing: 20

                ProfileAvatar {
                    objectName: "homeAvatar"
                    visible: home.hasProfile
                    size: 64
                    name: home.profileName
                    color: home.profileColor
                    imageUrl: home.profileAvatar
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    KidBadge {
                        visible: home.profileKid
                        size: 11
                    }
                    Text {
                        objectName: "homeGreeting"
                        text: home.greeting
                        color: "white"
                        font.pixelSize: 30
                        font.weight: Font.Black
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        text: home.dateText
                        color: Brand.mutedText
                        font.pixelSize: 15
                    }
                }
                Rectangle {
                    id: expiryPill
                    objectName: "expiryPill"
                    visible: home.hasExpiry
                    readonly property color tint: home.expiryGreen ? Brand.positiveGreen : Brand.starAmber
                    Layout.preferredWidth: pillRow.implicitWidth + 28
                    Layout.preferredHeight: 40
                    radius: 20
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
                    border.width: 1
                    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.7)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            name: "calendar_today"
                            size: 18
                            color: expiryPill.tint
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: home.expiryText
                            color: expiryPill.tint
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }

            Item { width: 1; height: 24 }

            // 2. The line's counts.
            RowLayout {
                width: parent.width
                spacing: 16
                Repeater {
                    model: home.stats
                    delegate: StatBox {
                        required property var modelData
                        required property int index
                        objectName: "stat:" + modelData.label
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        icon: modelData.icon
                        number: modelData.number
                        label: modelData.label
                        from: ["#0E7490", "#1D4ED8", "#7C3AED"][index]
                        to: ["#0B3B5C", "#1E2A78", "#3B1E6E"][index]
                        onTap: screen.go(modelData.page)
                    }
                }
            }

            Item { width: 1; height: 10 }

            // 3. The rows, each only while it has something to show.
            Repeater {
                model: home.rows
                delegate: Column {
                    id: rowItem
                    required property int kind
                    required property string title
                    required property string actionText
                    required property int actionPage
                    required property var items
                    required property int index
                    objectName: "homeRow:" + title
                    width: page.width

                    SectionTitle {
                        width: parent.width
                        title: rowItem.title
                        actionText: rowItem.actionText
                        onActionTapped: screen.go(rowItem.actionPage)
                    }
                    // The rows under the first two are below the fold when the
                    // page opens: they are made over the next frames, so the
                    // page shows without waiting for them.
                    Loader {
                        width: parent.width
                        asynchronous: rowItem.index >= 2
                        sourceComponent: rowItem.kind === HomeRowsModel.EventsRow ? eventsRow
                                       : rowItem.kind === HomeRowsModel.ChannelsRow ? channelsRow : postersRow
                    }

                    Component {
                        id: postersRow
                        PosterRow {
                            height: 300
                            items: rowItem.items
                            onOpen: (index) => home.openPoster(rowItem.kind, index)
                        }
                    }
                    Component {
                        id: eventsRow
                        HRow {
                            height: 170
                            model: rowItem.items
                            gap: 16
                            horizontalMargin: 4
                            verticalMargin: 6
                            arrowSize: 38
                            arrowBottomInset: 30
                            delegate: EventCard {
                                event: model.event
                                objectName: "homeEvent:" + event.channel
                                width: 320
                                onTap: if (screen.shell) screen.shell.playEvent(event)
                            }
                        }
                    }
                    Component {
                        id: channelsRow
                        HRow {
                            height: 130
                            model: rowItem.items
                            gap: 16
                            horizontalMargin: 4
                            verticalMargin: 6
                            arrowSize: 38
                            arrowBottomInset: 30
                            delegate: ChannelTile {
                                objectName: "homeChannel:" + model.name
                                height: 118
                                name: model.name
                                logo: model.logo
                                onTap: home.playChannel(index)
                            }
                        }
                    }
                }
            }
        }
    }
}
