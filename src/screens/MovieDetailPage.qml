import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Miravo

// The page of one movie over its backdrop. Draws a MovieDetailController and forwards
// input; Escape or the back arrow closes it.
FocusScope {
    id: page
    property MovieDetailController controller

    function close() {
        if (StackView.view) StackView.view.pop()
        else Hosted.done()
    }
    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    StackView.onRemoved: Hosted.done()
    StackView.onActivated: mainButton.forceActiveFocus()
    Keys.onEscapePressed: close()
    Keys.onBackPressed: close()

    Connections {
        target: page.controller
        function onPlaybackReturned() { mainButton.forceActiveFocus() }
    }

    Backdrop {
        anchors.fill: parent
        url: page.controller.backdropUrl
    }

    PageScroller {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight + 80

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
                title: page.controller.title
                rating: page.controller.ratingText
                facts: page.controller.facts
                buttons: [
                    DetailButton {
                        id: mainButton
                        objectName: "detailMain"
                        focus: true
                        filled: true
                        iconName: "play_arrow"
                        text: page.controller.mainLabel
                        onClicked: page.controller.play()
                    },
                    DetailButton {
                        objectName: "detailFromStart"
                        visible: page.controller.hasResume
                        iconName: "replay"
                        text: "Desde el inicio"
                        onClicked: page.controller.playFromStart()
                    },
                    DetailButton {
                        objectName: "detailFavourite"
                        iconName: page.controller.favourite ? "favorite" : "favorite_border"
                        iconColor: page.controller.favourite ? Brand.accent : "white"
                        text: page.controller.favouriteLabel
                        onClicked: page.controller.toggleFavourite()
                    },
                    DetailButton {
                        objectName: "detailTrailer"
                        visible: page.controller.hasTrailer
                        iconName: "smart_display"
                        text: "Tráiler"
                        onClicked: page.controller.openTrailer()
                    }
                ]

                ProgressStrip {
                    visible: page.controller.hasResume
                    Layout.preferredWidth: 320
                    value: page.controller.progress
                }

                BusyIndicator {
                    visible: page.controller.loading
                    running: visible
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    Material.accent: Brand.accent
                }

                Text {
                    objectName: "detailPlot"
                    visible: !page.controller.loading && page.controller.plot.length > 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: 820
                    text: page.controller.plot
                    color: Qt.rgba(1, 1, 1, 0.88)
                    font.pixelSize: 16
                    lineHeight: 1.55
                    wrapMode: Text.WordWrap
                }
                InfoLine {
                    visible: !page.controller.loading && page.controller.cast.length > 0
                    label: "Reparto"
                    body: page.controller.cast
                }
                InfoLine {
                    visible: !page.controller.loading && page.controller.director.length > 0
                    label: "Dirección"
                    body: page.controller.director
                }
            }
        }
    }

    // A label in grey semi-bold, then the text: one paragraph.
    component InfoLine: Text {
        property string label
        property string body
        Layout.fillWidth: true
        Layout.maximumWidth: 820
        // Rich text: styled text knows only bold, and the label is semi-bold.
        textFormat: Text.RichText
        text: "<span style=\"color:#9FB0D0; font-weight:600\">" + page.escaped(label) + ": </span>"
              + page.escaped(body)
        color: Qt.rgba(1, 1, 1, 0.88)
        font.pixelSize: 15
        wrapMode: Text.WordWrap
    }
}
