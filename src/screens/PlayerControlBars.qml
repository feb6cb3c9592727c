import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo

// The player's two bars over the picture: on top the way back, the title and
// the report, live badge and channel list buttons; at the foot the seek bar
// (on demand, and over a programme of the archive its span with the live
// point), play, zap, volume and time, the track menus and full screen.
Item {
    id: bars
    required property PlayerController controller
    // Shown while the mouse moves; the page decides.
    property bool shown: true
    // The audio or subtitle button asks for its menu of tracks.
    signal trackMenuRequested(Item button, bool audio)

    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    readonly property var timeline: controller.timeline
    readonly property real span: controller.catchup ? Math.max(1, timeline.span || 1)
                                                    : (controller.engine ? Math.max(1, controller.engine.durationSeconds) : 1)
    // Where the live point is on the bar, 0..1; -1 when there is none.
    readonly property real liveShare: controller.catchup && (timeline.live || -1) >= 0 ? Math.min(1, timeline.live / span) : -1

    // "m:ss", or "h:mm:ss" from an hour on.
    function clock(seconds) {
        const s = Math.max(0, Math.floor(seconds))
        const h = Math.floor(s / 3600)
        const m = Math.floor((s % 3600) / 60)
        const r = s % 60
        const two = (n) => (n < 10 ? "0" : "") + n
        return h > 0 ? h + ":" + two(m) + ":" + two(r) : m + ":" + two(r)
    }

    Rectangle {
        id: topBar
        width: parent.width
        height: 72
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
            GradientStop { position: 1; color: "transparent" }
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            BarButton { icon_: "arrow_back"; onClicked: bars.controller._close() }
            ChannelLogo {
                visible: bars.controller.logo !== ""
                url: bars.controller.logo
                name: bars.controller.title
                size: 36
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: bars.controller.title
                    width: Math.min(implicitWidth, bars.width - 420)
                    color: "white"
                    font.pixelSize: 20
                    font.weight: Font.Black
                    elide: Text.ElideRight
                }
                Text {
                    visible: bars.controller.subtitle !== ""
                    text: bars.controller.subtitle
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 14
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            BarButton { icon_: "flag"; tip: "Reportar un problema (R)"; onClicked: bars.controller._reportar() }
            // Red on the live picture; grey over a programme of the archive,
            // where it takes the viewer back to live.
            Rectangle {
                objectName: "liveBadge"
                visible: bars.controller.channelMode
                anchors.verticalCenter: parent.verticalCenter
                width: liveBadge.implicitWidth + 16
                height: 24
                radius: 6
                color: bars.controller.catchup ? (liveArea.containsMouse ? Qt.rgba(1, 1, 1, 0.3) : Qt.rgba(1, 1, 1, 0.18))
                                               : Brand.danger
                Text {
                    id: liveBadge
                    anchors.centerIn: parent
                    text: "EN VIVO"
                    color: "white"
                    font.pixelSize: 12
                    font.bold: true
                }
                MouseArea {
                    id: liveArea
                    anchors.fill: parent
                    enabled: bars.controller.catchup
                    hoverEnabled: true
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: bars.controller.goLive()
                }
                ToolTip.visible: bars.controller.catchup && liveArea.containsMouse
                ToolTip.text: "Volver al vivo (V)"
            }
            BarButton { visible: bars.controller.channelMode; icon_: "list"; onClicked: bars.controller.toggleChannelList() }
        }
    }

    Rectangle {
        id: bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: bars.controller.live ? 72 : 100
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.75) }
        }
        Slider {
            id: seekBar
            visible: !bars.controller.live
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: controlsRow.top
            anchors.margins: 12
            from: 0
            to: bars.span
            value: pressed ? value : (bars.controller.engine ? bars.controller.engine.positionSeconds : 0)
            focusPolicy: Qt.NoFocus
            onPressedChanged: if (!pressed) bars.controller.seekTo(value)
            Material.accent: Brand.liveCyan
            // What has not aired yet, dimmed, and the live point.
            Rectangle {
                visible: bars.liveShare >= 0
                x: liveMark.x
                width: seekBar.leftPadding + seekBar.availableWidth - x
                anchors.verticalCenter: parent.verticalCenter
                height: 6
                color: Qt.rgba(0, 0, 0, 0.55)
            }
            Rectangle {
                id: liveMark
                objectName: "livePoint"
                visible: bars.liveShare >= 0
                x: seekBar.leftPadding + seekBar.availableWidth * Math.max(0, bars.liveShare) - width / 2
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: 18
                radius: 2
                color: Brand.danger
            }
        }
        Row {
            id: controlsRow
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 6
            BarButton {
                visible: bars.controller.count > 1
                icon_: "skip_previous"
                onClicked: if (bars.controller.hasPrev) bars.controller._zap(-1)
            }
            BarButton {
                icon_: bars.controller.engine && bars.controller.engine.playing ? "pause" : "play_arrow"
                onClicked: bars.controller.togglePlay()
            }
            BarButton {
                visible: bars.controller.count > 1
                icon_: "skip_next"
                onClicked: if (bars.controller.hasNext) bars.controller._zap(1)
            }
            BarButton {
                icon_: bars.controller.engine && bars.controller.engine.volume > 0 ? "volume_up" : "volume_off"
                onClicked: bars.controller.toggleMute()
            }
            Slider {
                width: 110
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: 100
                value: bars.controller.engine ? Math.max(0, bars.controller.engine.volume) : 100
                focusPolicy: Qt.NoFocus
                onMoved: bars.controller.setVolume(value)
                Material.accent: "white"
            }
            Text {
                visible: !bars.controller.live
                anchors.verticalCenter: parent.verticalCenter
                text: bars.controller.engine
                      ? bars.clock(bars.controller.engine.positionSeconds) + " / " + bars.clock(bars.controller.catchup ? bars.span : bars.controller.engine.durationSeconds)
                        + (bars.controller.catchup ? "   ·   " + (bars.timeline.start || "") + " – " + (bars.timeline.end || "") : "")
                      : ""
                color: "white"
                font.pixelSize: 14
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 6
            BarButton { id: audioButton; icon_: "audiotrack"; onClicked: bars.trackMenuRequested(audioButton, true) }
            BarButton { id: subsButton; icon_: "subtitles"; onClicked: bars.trackMenuRequested(subsButton, false) }
            BarButton {
                icon_: bars.controller.fullScreen ? "fullscreen_exit" : "fullscreen"
                onClicked: bars.controller._toggleFullscreen()
            }
        }
    }
}
