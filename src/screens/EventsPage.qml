import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Miravo

// Eventos: the day's events of the shell's store in three sections, with a
// league filter, a search and a switch for finished events. Draws
// EventsController's state and forwards input; a card plays its channel
// through the shell.
FocusScope {
    id: screen
    // Given by the shell when the page is built.
    property ShellController shell: null
    property ShellNav nav: null
    property AppContext context
    property alias controller: events
    readonly property int gap: events.gridGap
    // False while the shell shows another page: the view goes (cards, logos)
    // and the controller keeps the filters; the page keeps where the list was.
    property bool shown: true
    property real keptListY: 0

    EventsController {
        id: events
        store: screen.shell ? screen.shell.events : null
        catalog: screen.context ? screen.context.catalog : null
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    // A pill-shaped filter: filled blue while selected, lighter while
    // hovered or focused. A click or Enter emits tap.
    component FilterChip: Hoverable {
        id: chip
        property string text
        property bool selected: false
        implicitWidth: chipLabel.implicitWidth + 32
        implicitHeight: 38
        width: implicitWidth
        height: implicitHeight
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: chip.selected ? Brand.accent : chip.active ? Brand.line : Brand.surface
            border.width: chip.active ? 2 : 1
            border.color: chip.active ? (chip.selected ? "white" : Brand.accent) : (chip.selected ? Brand.accent : Brand.line)
            Behavior on color { ColorAnimation { duration: 140 } }
        }
        Text {
            id: chipLabel
            anchors.centerIn: parent
            text: chip.text
            color: chip.selected || chip.active ? "white" : Brand.posterTitle
            font.pixelSize: 14
            font.weight: chip.selected ? Font.Bold : Font.Medium
        }
    }

    Loader {
        anchors.fill: parent
        focus: true
        active: screen.shown
        sourceComponent: view
    }

    Component {
        id: view
        ColumnLayout {
            spacing: 0

            // 1. Header.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 26
                Layout.bottomMargin: 6
                spacing: 12

                Text {
                    text: "Eventos deportivos"
                    color: "white"
                    font.pixelSize: 30
                    font.weight: Font.Black
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }

                Rectangle {
                    id: searchBox
                    Layout.preferredWidth: 280
                    Layout.preferredHeight: 44
                    radius: 12
                    color: Brand.panel
                    border.width: searchInput.activeFocus ? 2 : 1
                    border.color: searchInput.activeFocus ? Brand.accent : Brand.line
                    Icon {
                        id: searchIcon
                        name: "search"
                        size: 22
                        color: searchInput.activeFocus ? Brand.accent : Brand.mutedText
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    TextInput {
                        id: searchInput
                        objectName: "eventsSearch"
                        anchors.left: searchIcon.right
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        color: "white"
                        font.pixelSize: 15
                        clip: true
                        selectByMouse: true
                        selectionColor: Brand.accent
                        activeFocusOnTab: true
                        // A view made again shows the search it was left with.
                        Component.onCompleted: text = events.search
                        onTextChanged: events.search = text
                        Keys.onEscapePressed: text = ""
                        Text {
                            text: "Buscar equipo o liga"
                            color: Brand.mutedText
                            font.pixelSize: 15
                            visible: searchInput.text.length === 0
                        }
                    }
                }

                FilterChip {
                    objectName: "finishedChip"
                    text: events.finishedChipText
                    selected: !events.hideFinished
                    onTap: events.toggleFinished()
                }

                AbstractButton {
                    id: refreshButton
                    objectName: "eventsRefresh"
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    readonly property bool lit: hovered || visualFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Keys.onSpacePressed: clicked()
                    onClicked: events.refresh()
                    ToolTip.visible: lit
                    ToolTip.delay: 500
                    ToolTip.text: "Actualizar"
                    background: Rectangle {
                        radius: 12
                        color: refreshButton.lit ? Brand.surface : "transparent"
                        border.width: refreshButton.lit ? 2 : 1
                        border.color: refreshButton.lit ? Brand.accent : Brand.line
                    }
                    contentItem: Icon {
                        name: "refresh"
                        size: 22
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }

            // 2. Leagues: "Todas las ligas", then one chip per league.
            HRow {
                id: leagueRow
                objectName: "leagueChips"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                model: [""].concat(events.leagues) // qmllint disable type
                gap: 8
                horizontalMargin: 32
                verticalMargin: 7
                arrowSize: 34
                arrowBottomInset: 0
                wheel: true
                delegate: FilterChip {
                    required property var modelData
                    required property int index
                    objectName: "league:" + modelData
                    text: index === 0 ? "Todas las ligas" : modelData
                    selected: events.leagueFilter === modelData
                    onTap: events.leagueFilter = modelData
                }
            }

            // 3. Body.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                EmptyState {
                    objectName: "eventsEmpty"
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 64, 520)
                    visible: events.body === EventsController.NoChannels || events.body === EventsController.Empty
                    icon: "sports_soccer"
                    text: events.emptyText
                }

                BusyIndicator {
                    objectName: "eventsLoading"
                    anchors.centerIn: parent
                    width: 64
                    height: 64
                    visible: events.body === EventsController.Loading
                    running: visible
                    Material.accent: Brand.accent
                }

                // One list of title lines and card lines: only the lines on
                // screen (and a little beyond) have their cards made.
                ListView {
                    id: scroller
                    objectName: "eventsList"
                    anchors.fill: parent
                    visible: events.body === EventsController.Cards
                    clip: true
                    model: events.grid
                    bottomMargin: 32
                    cacheBuffer: 160
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    readonly property real lineWidth: width - 64
                    readonly property real cardWidth: events.cardWidthFor(lineWidth)

                    // A view made again goes back to where the last one was,
                    // once its lines are laid out.
                    property bool placePending: screen.keptListY !== 0
                    Component.onCompleted: Qt.callLater(scroller.takeKeptPlace) // qmllint disable type
                    onHeightChanged: if (placePending) Qt.callLater(scroller.takeKeptPlace) // qmllint disable type
                    onCountChanged: if (placePending) Qt.callLater(scroller.takeKeptPlace) // qmllint disable type
                    Component.onDestruction: if (!placePending) screen.keptListY = contentY - originY
                    function takeKeptPlace() {
                        if (!placePending || height <= 0 || count === 0) return
                        placePending = false
                        contentY = Math.max(originY, Math.min(originY + screen.keptListY, originY + contentHeight - height))
                    }

                    Binding {
                        target: events
                        property: "columns"
                        value: events.columnsFor(scroller.lineWidth)
                        when: scroller.width > 0
                        // The columns stay while the view is gone.
                        restoreMode: Binding.RestoreNone
                    }

                    delegate: Item {
                        id: line
                        required property int kind
                        required property string section
                        required property string title
                        required property var cards
                        required property int index
                        x: 32
                        width: scroller.lineWidth
                        height: kind === EventGridModel.TitleLine ? heading.implicitHeight
                                                                  : cardRow.height + screen.gap

                        SectionTitle {
                            id: heading
                            objectName: "section:" + line.section
                            visible: line.kind === EventGridModel.TitleLine
                            width: parent.width
                            title: line.title
                        }
                        Row {
                            id: cardRow
                            visible: line.kind === EventGridModel.CardsLine
                            spacing: screen.gap
                            Repeater {
                                model: line.kind === EventGridModel.CardsLine ? line.cards.length : 0
                                delegate: EventCard {
                                    required property int index
                                    event: line.cards[index]
                                    objectName: event ? "eventCard:" + event.channel : ""
                                    width: scroller.cardWidth
                                    onTap: if (screen.shell) screen.shell.playEvent(event)
                                    // A card reached with the keyboard is brought on screen.
                                    onActiveFocusChanged: if (activeFocus) scroller.positionViewAtIndex(line.index, ListView.Contain)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
