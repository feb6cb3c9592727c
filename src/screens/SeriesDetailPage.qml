import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Miravo

// The page of one series over its backdrop: header, season chips and the
// chosen season's episodes. Draws a SeriesDetailController and forwards input; Escape
// or the back arrow closes it.
FocusScope {
    id: page
    property SeriesDetailController controller

    function close() {
        if (StackView.view) StackView.view.pop()
        else Hosted.done()
    }
    function focusMain() {
        if (mainButton.visible) mainButton.forceActiveFocus()
        else favouriteButton.forceActiveFocus()
    }

    StackView.onRemoved: Hosted.done()
    StackView.onActivated: focusMain()
    Keys.onEscapePressed: close()
    Keys.onBackPressed: close()

    Connections {
        target: page.controller
        function onPlaybackReturned() { page.focusMain() }
    }
    // The main button appears once the episodes are in; it takes the focus
    // unless the viewer has moved it elsewhere meanwhile.
    readonly property bool nextUpShown: controller.hasNextUp
    property bool nextUpSeen: false
    onNextUpShownChanged: {
        if (!nextUpShown || nextUpSeen) return
        nextUpSeen = true
        const f = Window.activeFocusItem
        if (!f || f === page || f === favouriteButton) mainButton.forceActiveFocus()
    }

    Backdrop {
        anchors.fill: parent
        url: page.controller.backdropUrl
    }

    PageScroller {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight + 80
        revealMargin: 20

        ColumnLayout {
            id: content
            x: 40
            y: 24
            width: scroller.width - 80
            spacing: 18

            BackButton {
                objectName: "detailBack"
                onTap: page.close()
            }

            DetailHeader {
                Layout.fillWidth: true
                posterUrl: page.controller.posterUrl
                posterWidth: 230
                title: page.controller.name
                rating: page.controller.ratingText
                facts: page.controller.facts
                buttons: [
                    DetailButton {
                        id: mainButton
                        objectName: "detailMain"
                        visible: page.controller.hasNextUp
                        focus: true
                        filled: true
                        iconName: "play_arrow"
                        text: page.controller.mainLabel
                        onClicked: page.controller.playNext()
                    },
                    DetailButton {
                        id: favouriteButton
                        objectName: "detailFavourite"
                        iconName: page.controller.favourite ? "favorite" : "favorite_border"
                        iconColor: page.controller.favourite ? Brand.accent : "white"
                        text: page.controller.favouriteLabel
                        onClicked: page.controller.toggleFavourite()
                    }
                ]

                Text {
                    objectName: "detailPlot"
                    visible: page.controller.plot.length > 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: 820
                    text: page.controller.plot
                    color: Qt.rgba(1, 1, 1, 0.88)
                    font.pixelSize: 16
                    lineHeight: 1.55
                    wrapMode: Text.WordWrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                }
                Text {
                    visible: page.controller.loaded && page.controller.cast.length > 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: 820
                    text: "Reparto: " + page.controller.cast
                    color: Brand.mutedText
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            // Seasons.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                spacing: 12
                visible: page.controller.errorText.length > 0
                Text {
                    objectName: "seriesError"
                    Layout.fillWidth: true
                    text: page.controller.errorText
                    color: "white"
                    font.pixelSize: 15
                    wrapMode: Text.WordWrap
                }
                DetailButton {
                    objectName: "seriesRetry"
                    iconName: "refresh"
                    text: "Reintentar"
                    onClicked: page.controller.retry()
                }
            }
            BusyIndicator {
                visible: page.controller.loading
                running: visible
                Layout.topMargin: 10
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Material.accent: Brand.accent
            }
            HRow {
                id: chips
                objectName: "seasonChips"
                visible: page.controller.hasSeasons
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.preferredHeight: 46
                gap: 10
                arrowSize: 34
                arrowBottomInset: 0
                model: page.controller.seasons
                delegate: Hoverable {
                    id: chip
                    required property var modelData
                    objectName: "season:" + modelData.key
                    readonly property bool selected: modelData.selected
                    width: chipLabel.implicitWidth + 36
                    height: chips.itemHeight
                    onTap: page.controller.selectSeason(modelData.key)
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: chip.selected ? Brand.accent : (chip.active ? Brand.background : Brand.surface)
                        border.width: chip.active ? 2 : 1
                        border.color: chip.active ? "white" : (chip.selected ? Brand.accent : Brand.line)
                    }
                    Text {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: chip.modelData.label
                        color: "white"
                        font.pixelSize: 14
                        font.weight: chip.selected ? Font.Bold : Font.Medium
                    }
                }
            }
            Text {
                visible: page.controller.loaded && !page.controller.hasSeasons
                Layout.topMargin: 10
                text: "Esta serie todavía no tiene episodios."
                color: Brand.mutedText
                font.pixelSize: 15
            }

            // Episodes of the chosen season.
            Repeater {
                model: page.controller.episodes
                delegate: EpisodeTile {
                    Layout.fillWidth: true
                    Layout.maximumWidth: 1100
                }
            }
        }
    }

    // One episode of the selected season.
    component EpisodeTile: Hoverable {
        id: tile
        required property int index
        required property var number
        required property string title
        required property string plot
        required property string image
        required property string duration
        required property bool hasResume
        required property real progress
        required property string resumeText
        objectName: "episode:" + index
        implicitHeight: Math.max(107, info.implicitHeight) + 20
        onTap: page.controller.playEpisode(index)

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: tile.active ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            border.width: tile.activeFocus ? 2 : 0
            border.color: Brand.accent
        }
        Text {
            id: numberText
            x: 10
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            text: tile.number
            color: Brand.mutedText
            font.pixelSize: 22
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
        }
        Item {
            id: thumb
            anchors.left: numberText.right
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 190
            height: 107
            RoundedNetImage {
                anchors.fill: parent
                url: tile.image
                cacheWidth: 380
                radius: 10
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.55)
                visible: tile.active
                Icon {
                    anchors.centerIn: parent
                    name: "play_circle"
                    size: 44
                    color: "white"
                }
            }
            ProgressStrip {
                visible: tile.hasResume
                value: tile.progress
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 6
            }
        }
        Column {
            id: info
            anchors.left: thumb.right
            anchors.leftMargin: 18
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Item {
                width: parent.width
                height: titleText.implicitHeight
                Text {
                    id: titleText
                    anchors.left: parent.left
                    anchors.right: durationText.left
                    anchors.rightMargin: 12
                    text: tile.title
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: durationText
                    anchors.right: parent.right
                    text: tile.duration
                    color: Brand.mutedText
                    font.pixelSize: 13
                }
            }
            Text {
                visible: tile.plot.length > 0
                width: parent.width
                text: tile.plot
                color: Qt.rgba(1, 1, 1, 0.72)
                font.pixelSize: 14
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Text {
                objectName: "episodeResume"
                visible: tile.hasResume
                text: tile.resumeText
                color: Brand.accent
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }
}
