import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo

// The full-window player. Everything it shows comes from `controller`
// (PlayerController); everything the viewer does goes back to it.
Item {
    id: page
    required property PlayerController controller
    anchors.fill: parent
    focus: true
    opacity: 0

    property bool controlsShown: true
    property bool closing: false

    Component.onCompleted: {
        fadeIn.start()
        forceActiveFocus()
        hideControls.restart()
    }

    NumberAnimation { id: fadeIn; target: page; property: "opacity"; to: 1; duration: 250 }
    SequentialAnimation {
        id: fadeOut
        NumberAnimation { target: page; property: "opacity"; to: 0; duration: 250 }
        // The fade-out is over: whoever opened the page removes it.
        ScriptAction { script: page.Hosted.done() }
    }

    Connections {
        target: page.controller
        function onCloseRequested() {
            if (page.closing)
                return
            page.closing = true
            fadeOut.start()
        }
        function onReportRequested(contentType, content, motivo) {
            report.start(contentType, content, motivo)
        }
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationSuspended || Qt.application.state === Qt.ApplicationHidden) // qmllint disable type
                page.controller.applicationSuspended()
        }
    }

    Keys.onPressed: (event) => {
        if (report.visible)
            return
        if (page.controller.handleKey(event.key, event.modifiers))
            event.accepted = true
    }

    function poke() {
        controlsShown = true
        hideControls.restart()
    }

    Timer { id: hideControls; interval: 3000; onTriggered: page.controlsShown = false }

    Rectangle { anchors.fill: parent; color: "black" }

    // 1. The picture, scaled to fit and centred on black, and the subtitles.
    MotorView {
        id: video
        anchors.fill: parent
        engine: page.controller.engine
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: page.controller.clickVideo()
        onWheel: (wheel) => page.controller.scrollVolume(wheel.angleDelta.y > 0 ? 1 : (wheel.angleDelta.y < 0 ? -1 : 0))
    }

    SubtitleBox {
        anchors.bottomMargin: 24
        text: page.controller.engine ? page.controller.engine.subText : ""
        pixelSize: 32
        lineHeight: 1.4
    }

    // 2. Ads over live channels, afresh on every channel.
    Repeater {
        model: page.controller.live ? [page.controller.currentIndex] : []
        AdOverlay {
            width: page.width
            height: page.height
            block: page.controller.ads
        }
    }

    // 3. Opening.
    BusyIndicator {
        anchors.centerIn: parent
        visible: !page.controller.started && page.controller.errorMessage === ""
        running: visible
        enabled: false
        Material.accent: Brand.liveCyan
    }

    // 4. The channel is down; it keeps reconnecting on its own.
    Rectangle {
        anchors.fill: parent
        visible: page.controller.live && page.controller.downView && page.controller.errorMessage === ""
        color: Qt.rgba(0, 0, 0, 0.54)
        Column {
            anchors.centerIn: parent
            spacing: 10
            Icon { name: "signal_wifi_off"; size: 56; color: Brand.danger; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Canal caído"
                color: "white"
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Reconectando solo cada 3 segundos…"
                color: Brand.mutedText
                font.pixelSize: 15
            }
        }
    }

    // 7. (drawn before the bars so the bars stay reachable) the channel list.
    PlayerChannelList {
        controller: page.controller
        visible: page.controller.channelMode && page.controller.channelListOpen
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        z: 5
    }

    // 6. The channel banner, also while the pointer moves (its button is
    // reachable then).
    ChannelBanner {
        objectName: "channelBanner"
        controller: page.controller
        visible: page.controller.channelMode && (page.controller.bannerVisible || page.controlsShown)
                 && !page.controller.channelListOpen && page.controller.errorMessage === ""
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.controller.live ? 90 : 118
        z: 4
    }

    // The control bars: shown while the mouse moves, hidden 3 s after.
    PlayerControlBars {
        controller: page.controller
        shown: page.controlsShown
        anchors.fill: parent
        z: 3
        onTrackMenuRequested: (button, audio) => trackMenu.openFor(button, audio)
    }

    // 5. The error view, above everything else of the picture.
    Rectangle {
        anchors.fill: parent
        visible: page.controller.errorMessage !== ""
        color: Qt.rgba(0, 0, 0, 0.87)
        z: 6
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 14
            Icon { name: "error_outline"; size: 60; color: Brand.danger; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.controller.errorMessage
                color: "white"
                font.pixelSize: 18
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.controller.offersLive ? "Puedes seguir con el canal en vivo."
                                                 : "Puede ser la señal o tu conexión. Intenta de nuevo en un momento."
                color: Brand.mutedText
                font.pixelSize: 14
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Button { text: "Volver"; flat: true; onClicked: page.controller._close() }
                Button {
                    visible: !page.controller.offersLive
                    text: "Reportar problema"
                    flat: true
                    icon.source: ""
                    onClicked: page.controller._reportar("no_carga")
                    Icon { name: "flag"; size: 18; anchors.left: parent.left; anchors.leftMargin: 4; anchors.verticalCenter: parent.verticalCenter }
                    leftPadding: 28
                }
                PrimaryButton {
                    objectName: "errorAction"
                    text: page.controller.offersLive ? "Ver en vivo" : "Reintentar"
                    onClicked: page.controller.offersLive ? page.controller.goLive() : page.controller.retry()
                }
            }
        }
    }

    Popup {
        id: trackMenu
        property bool audio: true
        property var entries: []
        padding: 6
        width: 280
        height: 300
        z: 20
        function openFor(button, isAudio) {
            audio = isAudio
            entries = page.controller.trackEntries(isAudio)
            const p = button.mapToItem(page, 0, 0)
            x = p.x
            y = p.y - 300
            open()
        }
        background: Rectangle { color: Brand.panel; radius: 10; border.color: Brand.line }
        ListView {
            anchors.fill: parent
            clip: true
            model: trackMenu.entries
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 48
                contentItem: Row {
                    spacing: 10
                    Icon {
                        name: modelData.selected ? "radio_button_checked" : "radio_button_unchecked"
                        size: 20
                        color: modelData.selected ? Brand.liveCyan : Brand.mutedText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: modelData.label
                        color: "white"
                        font.pixelSize: 15
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: {
                    page.controller.selectTrack(trackMenu.audio, index)
                    trackMenu.close()
                }
            }
        }
    }

    ReportDialog {
        id: report
        objectName: "reportDialog"
        anchors.fill: parent
        z: 30
        userName: page.controller.userName
        profileName: page.controller.profileName
        phone: page.controller.supportPhone
        onDone: {
            page.controller.reportClosed()
            page.forceActiveFocus()
        }
    }

    // Watches every press over all layers without taking it: double-click
    // to full screen, and the pointer showing the bars.
    Item {
        anchors.fill: parent
        z: 100
        PointHandler {
            acceptedButtons: Qt.AllButtons
            // A press on the report dialog is the dialog's (its backdrop
            // covers the page): two quick clicks there must not toggle full
            // screen behind it. This layer sees every press, whoever takes it.
            onActiveChanged: if (active && !report.visible) page.controller.pointerPressed()
        }
        HoverHandler {
            cursorShape: page.controlsShown ? Qt.ArrowCursor : Qt.BlankCursor
            onPointChanged: page.poke()
        }
    }
}
