import QtQuick
import QtQuick.Controls
import Miravo

// Buscar: one field over the line's channels, movies and series. Draws
// SearchController's state and hands it the typed text; the controller waits
// for a pause in the typing before it searches.
FocusScope {
    id: screen
    // Given by the shell when the page is built.
    property ShellController shell: null
    property ShellNav nav: null
    property AppContext context
    property PageHost host
    property alias controller: search

    SearchController {
        id: search
        context: screen.context
        host: screen.host
    }

    // Each search fills the rows anew from their first poster.
    Connections {
        target: search
        function onSearched() {
            moviesRow.toStart()
            seriesRow.toStart()
        }
    }

    // The field has the keyboard whenever the page is shown.
    onVisibleChanged: if (visible) field.forceActiveFocus()
    Component.onCompleted: field.forceActiveFocus()

    Rectangle { anchors.fill: parent; color: Brand.background }

    // A channel hit: logo and name; it plays the hits from this one on.
    component ChannelHit: Hoverable {
        id: tile
        property string name
        property string logo
        width: 260
        implicitWidth: 260
        implicitHeight: 60
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: tile.active ? Brand.surface : Brand.panel
            border.width: tile.active ? 2 : 1
            border.color: tile.active ? Brand.accent : Brand.line
            Behavior on color { ColorAnimation { duration: 140 } }
        }
        Row {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10
            ChannelLogo {
                size: 40
                url: tile.logo
                name: tile.name
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: parent.width - 50
                anchors.verticalCenter: parent.verticalCenter
                text: tile.name
                color: "white"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    PageScroller {
        id: scroller
        objectName: "searchScroll"
        anchors.fill: parent
        contentHeight: column.height + 26 + 40
        Column {
            id: column
            x: 32
            y: 26
            width: scroller.width - 64
            spacing: 0

            Text {
                text: "Buscar"
                color: "white"
                font.pixelSize: 30
                font.weight: Font.Black
            }

            Item { width: 1; height: 18 }

            Rectangle {
                width: parent.width
                height: 56
                radius: 14
                color: Brand.panel
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Brand.accent : Brand.line
                Icon {
                    id: searchIcon
                    name: "search"
                    size: 26
                    color: field.activeFocus ? Brand.accent : Brand.mutedText
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextInput {
                    id: field
                    objectName: "searchField"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    font.pixelSize: 18
                    clip: true
                    selectByMouse: true
                    selectionColor: Brand.accent
                    activeFocusOnTab: true
                    onTextChanged: search.text = text
                    Keys.onEscapePressed: (event) => {
                        event.accepted = text.length > 0
                        text = ""
                    }
                    Text {
                        text: "Canales, películas o series..."
                        color: Brand.mutedText
                        font.pixelSize: 18
                        visible: field.text.length === 0
                    }
                }
            }

            // Nothing to show yet, or nothing found.
            Item {
                visible: search.body !== SearchController.Hits
                width: parent.width
                height: visible ? empty.implicitHeight + 80 : 0
                EmptyState {
                    id: empty
                    objectName: "searchEmpty"
                    y: 80
                    width: parent.width
                    icon: search.emptyIcon
                    text: search.emptyText
                }
            }

            Column {
                id: sections
                objectName: "searchResults"
                visible: search.body === SearchController.Hits
                width: parent.width

                Column {
                    objectName: "section:channels"
                    visible: search.channels.count > 0
                    width: parent.width
                    SectionTitle {
                        width: parent.width
                        title: search.channelsTitle
                    }
                    Flow {
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: search.channels
                            delegate: ChannelHit {
                                objectName: "channelHit:" + model.name
                                name: model.name
                                logo: model.logo
                                onTap: search.playChannel(index)
                            }
                        }
                    }
                }

                Column {
                    objectName: "section:movies"
                    visible: search.movies.count > 0
                    width: parent.width
                    SectionTitle {
                        width: parent.width
                        title: search.moviesTitle
                    }
                    PosterRow {
                        id: moviesRow
                        width: parent.width
                        height: 300
                        items: search.movies
                        onOpen: (index) => search.openMovie(index)
                    }
                }

                Column {
                    objectName: "section:series"
                    visible: search.series.count > 0
                    width: parent.width
                    SectionTitle {
                        width: parent.width
                        title: search.seriesTitle
                    }
                    PosterRow {
                        id: seriesRow
                        width: parent.width
                        height: 300
                        items: search.series
                        onOpen: (index) => search.openSeries(index)
                    }
                }
            }
        }
    }
}
