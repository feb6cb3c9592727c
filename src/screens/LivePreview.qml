import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Miravo

// The preview panel of the Live TV page: the video frame, the channel's
// header with its buttons, and the short guide.
Flickable {
    id: panel
    property LiveController controller
    readonly property LiveController live: controller

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: panel.width - 48
        spacing: 14

        // 1. The video frame, 16:9.
        FocusScope {
            id: frame
            objectName: "livePreviewFrame"
            Layout.fillWidth: true
            Layout.preferredHeight: width * 9 / 16
            activeFocusOnTab: true
            readonly property bool active: hover.containsMouse || activeFocus

            Keys.onSpacePressed: (event) => {
                if (!panel.live.previewing) panel.live.previewSelected()
                event.accepted = true
            }

            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "black"
                border.width: frame.activeFocus ? 2 : 0
                border.color: Brand.accent
            }
            // Made once the engine exists: the view sets up its drawing for the
            // engine it has when it first gets a surface.
            Loader {
                id: video
                anchors.fill: parent
                anchors.margins: 2
                active: panel.live.previewEngine !== null
                visible: panel.live.previewing
                sourceComponent: MotorView {
                    objectName: "livePreviewVideo"
                    engine: panel.live.previewEngine
                }
                // The picture keeps the frame's rounded corners.
                layer.enabled: visible
                layer.effect: OpacityMask {
                    maskSource: Rectangle { width: video.width; height: video.height; radius: 12 }
                }
            }

            // A channel that has not shown its own picture yet: black with a
            // spinner, never the last frame of the channel before; one that
            // failed says so while it keeps reconnecting.
            Rectangle {
                objectName: "livePreviewCover"
                anchors.fill: parent
                anchors.margins: 2
                radius: 12
                color: "black"
                visible: panel.live.previewing && !panel.live.previewStarted
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: !panel.live.previewUnavailable
                    running: visible && parent.visible
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 8
                    visible: panel.live.previewUnavailable
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "signal_wifi_off"
                        size: 44
                        color: Brand.danger
                    }
                    Text {
                        width: parent.width
                        text: "Este canal no está disponible en este momento."
                        color: "white"
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Text {
                        width: parent.width
                        text: "Reintentando cada 3 segundos…"
                        color: Brand.mutedText
                        font.pixelSize: 13
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }

            // Play button while stopped.
            Rectangle {
                anchors.centerIn: parent
                visible: !panel.live.previewing
                width: 84
                height: 84
                radius: 42
                color: Brand.accent
                Icon { anchors.centerIn: parent; name: "play_arrow"; size: 52; color: "white" }
            }

            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: singleClick.restart()
                onDoubleClicked: {
                    singleClick.stop()
                    panel.live.fullscreenSelected()
                }
                Timer {
                    id: singleClick
                    interval: Application.styleHints.mouseDoubleClickInterval
                    onTriggered: if (!panel.live.previewing) panel.live.previewSelected()
                }
            }

            // "Pantalla completa" over a darkening gradient while active.
            Item {
                anchors.fill: parent
                anchors.margins: 2
                opacity: frame.active || fullButton.hovered || fullButton.visualFocus ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 150 } }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.height * 0.4
                    radius: 12
                    gradient: Gradient {
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
                    }
                }
                AbstractButton {
                    id: fullButton
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 14
                    height: 40
                    width: fullRow.implicitWidth + 28
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    onClicked: panel.live.fullscreenSelected()
                    background: Rectangle {
                        radius: 10
                        color: fullButton.hovered || fullButton.visualFocus ? Qt.rgba(1, 1, 1, 0.28) : Qt.rgba(1, 1, 1, 0.16)
                        border.width: fullButton.visualFocus ? 2 : 0
                        border.color: "white"
                    }
                    contentItem: Item {
                        Row {
                            id: fullRow
                            anchors.centerIn: parent
                            spacing: 8
                            Icon { name: "fullscreen"; size: 22; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: "Pantalla completa"; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
            }
        }

        // 2. Header: logo, name and number, favourite, Ver.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 16
            // A fresh logo for each channel: the logo's image did not follow a
            // change of address made after it was first shown.
            Item {
                implicitWidth: 56
                implicitHeight: 56
                Repeater {
                    model: [panel.live.selectedLogo]
                    delegate: ChannelLogo {
                        required property string modelData
                        objectName: "livePreviewLogo"
                        url: modelData
                        name: panel.live.selectedName
                        size: 56
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: panel.live.selectedName
                    color: "white"
                    font.pointSize: 22
                    font.weight: Font.ExtraBold
                    elide: Text.ElideRight
                }
                Text {
                    visible: text.length > 0
                    text: panel.live.selectedNumberText
                    color: Brand.mutedText
                    font.pixelSize: 14
                }
            }
            AbstractButton {
                id: favButton
                objectName: "liveFavouriteButton"
                implicitHeight: 44
                implicitWidth: favRow.implicitWidth + 32
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                onClicked: panel.live.toggleFavouriteSelected()
                background: Rectangle {
                    radius: 12
                    color: favButton.hovered || favButton.visualFocus ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                    border.width: favButton.hovered || favButton.visualFocus ? 2 : 1
                    border.color: Brand.starAmber
                }
                contentItem: Item {
                    Row {
                        id: favRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            name: panel.live.selectedFavourite ? "star" : "star_border"
                            size: 22
                            color: Brand.starAmber
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: panel.live.selectedFavourite ? "En favoritos" : "Favorito"
                            color: "white"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
            AbstractButton {
                id: watchButton
                objectName: "liveWatchButton"
                implicitHeight: 44
                implicitWidth: watchRow.implicitWidth + 36
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                onClicked: panel.live.fullscreenSelected()
                background: Rectangle {
                    radius: 12
                    color: Brand.accent
                    border.width: watchButton.hovered || watchButton.visualFocus ? 2 : 0
                    border.color: "white"
                }
                contentItem: Item {
                    Row {
                        id: watchRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon { name: "fullscreen"; size: 22; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: "Ver"; color: "white"; font.pixelSize: 15; font.weight: Font.Bold; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }

        // 3. and 4. The guide.
        SectionTitle {
            Layout.fillWidth: true
            title: "Guía de programación"
        }

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: panel.live.guideLoading
            running: visible
        }
        Text {
            visible: !panel.live.guideLoading && panel.live.guideEmpty
            text: "Este canal no tiene guía disponible."
            color: Brand.mutedText
            font.pixelSize: 14
        }
        Repeater {
            model: panel.live.guideLoading ? [] : panel.live.guideCards
            delegate: Rectangle {
                id: card
                required property var modelData
                Layout.fillWidth: true
                implicitHeight: cardColumn.implicitHeight + 28
                radius: 12
                color: modelData.onAir ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.14) : Brand.panel
                border.width: modelData.onAir ? 1 : 0
                border.color: Brand.accent
                ColumnLayout {
                    id: cardColumn
                    x: 16
                    y: 14
                    width: card.width - 32
                    spacing: 6
                    RowLayout {
                        spacing: 10
                        Text {
                            text: card.modelData.times
                            color: card.modelData.onAir ? Brand.accent : Brand.mutedText
                            font.pointSize: 13
                            font.weight: Font.Bold
                        }
                        Rectangle {
                            visible: card.modelData.onAir
                            implicitWidth: nowText.implicitWidth + 14
                            implicitHeight: nowText.implicitHeight + 4
                            radius: 6
                            color: Brand.accent
                            Text {
                                id: nowText
                                anchors.centerIn: parent
                                text: "AHORA"
                                color: "white"
                                font.pixelSize: 11
                                font.weight: Font.Black
                            }
                        }
                        // Can be played again from its start, out of the archive.
                        Row {
                            visible: card.modelData.replay === true
                            spacing: 4
                            Icon { name: "history"; size: 16; color: Brand.liveCyan; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                text: "En el archivo"
                                color: Brand.liveCyan
                                font.pixelSize: 12
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.modelData.title
                        color: "white"
                        font.pointSize: 15
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: card.modelData.description.length > 0
                        text: card.modelData.description
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                    ProgressStrip {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        visible: card.modelData.onAir
                        value: card.modelData.progress
                    }
                }
            }
        }
    }
}
