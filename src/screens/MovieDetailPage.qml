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
    readonly property MovieDetailController detail: controller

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
        target: page.detail
        function onPlaybackReturned() { mainButton.forceActiveFocus() }
    }

    Backdrop {
        anchors.fill: parent
        url: page.detail.backdropUrl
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
                posterUrl: page.detail.posterUrl
                title: page.detail.title
                rating: page.detail.ratingText
                facts: page.detail.facts
                buttons: [
                    DetailButton {
                        id: mainButton
                        objectName: "detailMain"
                        focus: true
                        filled: true
                        iconName: "play_arrow"
                        text: page.detail.mainLabel
                        onClicked: page.detail.play()
                    },
                    DetailButton {
                        objectName: "detailFromStart"
                        visible: page.detail.hasResume
                        iconName: "replay"
                        text: "Desde el inicio"
                        onClicked: page.detail.playFromStart()
                    },
                    DetailButton {
                        objectName: "detailFavourite"
                        iconName: page.detail.favourite ? "favorite" : "favorite_border"
                        iconColor: page.detail.favourite ? Brand.accent : "white"
                        text: page.detail.favouriteLabel
                        onClicked: page.detail.toggleFavourite()
                    },
                    DetailButton {
                        objectName: "detailTrailer"
                        visible: page.detail.hasTrailer
                        iconName: "smart_display"
                        text: "Tráiler"
                        onClicked: page.detail.openTrailer()
                    }
                ]

                ProgressStrip {
                    visible: page.detail.hasResume
                    Layout.preferredWidth: 320
                    value: page.detail.progress
                }

                BusyIndicator {
                    visible: page.detail.loading
                    running: visible
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    Material.accent: Brand.accent
                }

                Text {
                    objectName: "detailPlot"
                    visible: !page.detail.loading && page.detail.plot.length > 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: 820
                    text: page.detail.plot
                    color: Qt.rgba(1, 1, 1, 0.88)
                    font.pixelSize: 16
                    lineHeight: 1.55
                    wrapMode: Text.WordWrap
                }
                InfoLine {
                    visible: !page.detail.loading && page.detail.cast.length > 0
                    label: "Reparto"
                    body: page.detail.cast
                }
                InfoLine {
                    visible: !page.detail.loading && page.detail.director.length > 0
                    label: "Dirección"
                    body: page.detail.director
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
