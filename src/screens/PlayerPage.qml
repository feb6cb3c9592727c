import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo

// The full-window player. Everything it shows comes from `controller`
// (PlayerController); everything the viewer does goes back to it.
Item {
    id: page
    required property PlayerController controller
    readonly property PlayerController screen: controller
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
        target: page.screen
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
            if (Qt.application.state === Qt.ApplicationSuspended || Qt.application.state === Qt.ApplicationHidden)
                page.screen.applicationSuspended()
        }
    }

    Keys.onPressed: (event) => {
        if (report.visible)
            return
        if (page.screen.handleKey(event.key, event.modifiers))
            event.accepted = true
    }

    function poke() {
        controlsShown = true
        hideControls.restart()
    }

    function clock(seconds) {
        const s = Math.max(0, Math.floor(seconds))
        const h = Math.floor(s / 3600)
        const m = Math.floor((s % 3600) / 60)
        const r = s % 60
        const two = (n) => (n < 10 ? "0" : "") + n
        return h > 0 ? h + ":" + two(m) + ":" + two(r) : m + ":" + two(r)
    }

    Timer { id: hideControls; interval: 3000; onTriggered: page.controlsShown = false }

    component BarButton: ToolButton {
        property string icon_
        property string tip
        implicitWidth: 44
        implicitHeight: 44
        focusPolicy: Qt.NoFocus
        contentItem: Icon { name: parent.icon_; size: 26; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        ToolTip.visible: tip !== "" && hovered
        ToolTip.text: tip
    }

    Rectangle { anchors.fill: parent; color: "black" }

    // 1. The picture, scaled to fit and centred on black, and the subtitles.
    MotorView {
        id: video
        anchors.fill: parent
        engine: page.screen.engine
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: page.screen.clickVideo()
        onWheel: (wheel) => page.screen.scrollVolume(wheel.angleDelta.y > 0 ? 1 : (wheel.angleDelta.y < 0 ? -1 : 0))
    }

    Rectangle {
        visible: subText.text !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(subText.implicitWidth + 16, parent.width - 32)
        height: subText.implicitHeight + 8
        color: Qt.rgba(0, 0, 0, 2 / 3)
        Text {
            id: subText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 48)
            text: page.screen.engine ? page.screen.engine.subText : ""
            color: "white"
            font.pixelSize: 32
            lineHeight: 1.4
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // 2. Ads over live channels, afresh on every channel.
    Repeater {
        model: page.screen.live ? [page.screen.currentIndex] : []
        AdOverlay {
            width: page.width
            height: page.height
            block: page.screen.ads
        }
    }

    // 3. Opening.
    BusyIndicator {
        anchors.centerIn: parent
        visible: !page.screen.started && page.screen.errorMessage === ""
        running: visible
        enabled: false
        Material.accent: Brand.liveCyan
    }

    // 4. The channel is down; it keeps reconnecting on its own.
    Rectangle {
        anchors.fill: parent
        visible: page.screen.live && page.screen.downView && page.screen.errorMessage === ""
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
    Rectangle {
        id: channelList
        visible: page.screen.live && page.screen.channelListOpen
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 380
        color: Qt.rgba(Brand.panel.r, Brand.panel.g, Brand.panel.b, 0.96)
        z: 5

        Item {
            id: listHeader
            width: parent.width
            height: 56
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "Canales"
                color: "white"
                font.pixelSize: 18
                font.bold: true
            }
            BarButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon_: "close"
                onClicked: page.screen.closeChannelList()
            }
        }
        ListView {
            id: channels
            anchors.top: listHeader.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: page.screen.channels
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property bool current: index === page.screen.currentIndex
                width: channels.width
                height: 60
                color: current ? Qt.rgba(Brand.accent.r, Brand.accent.g, Brand.accent.b, 0.35)
                               : (rowHover.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
                HoverHandler { id: rowHover }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    spacing: 10
                    Text {
                        width: 40
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.number
                        color: Brand.mutedText
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 14
                    }
                    ChannelLogo { url: modelData.logo; name: modelData.name; size: 40; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        width: 380 - 40 - 40 - 60 - 40
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        color: "white"
                        elide: Text.ElideRight
                        font.pixelSize: 15
                    }
                    Icon { visible: current; name: "play_arrow"; size: 22; color: Brand.liveCyan; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea { anchors.fill: parent; onClicked: page.screen.openIndex(index) }
            }
            function keepCurrentInSight() {
                const max = Math.max(0, contentHeight - height)
                const target = page.screen.listScrollTarget(contentY, page.screen.currentIndex, max)
                if (target !== contentY)
                    contentY = target
            }
            onCountChanged: keepCurrentInSight()
            onVisibleChanged: if (visible) keepCurrentInSight()
            Connections {
                target: page.screen
                function onChanged() { channels.keepCurrentInSight() }
            }
        }
    }

    // 6. The channel banner.
    Rectangle {
        id: bannerBox
        visible: page.screen.live && page.screen.bannerVisible && !page.screen.channelListOpen
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 90
        width: 520
        height: bannerRow.implicitHeight + 28
        radius: 14
        color: Qt.rgba(Brand.panel.r, Brand.panel.g, Brand.panel.b, 0.92)
        z: 4
        readonly property var info: page.screen.banner
        Row {
            id: bannerRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 14
            spacing: 14
            ChannelLogo { url: page.screen.logo; name: page.screen.title; size: 64 }
            Column {
                width: bannerRow.width - 64 - 14
                spacing: 4
                Text {
                    width: parent.width
                    text: bannerBox.info.name || ""
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.Black
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: bannerBox.info.now || ""
                    color: "white"
                    font.pixelSize: 14
                    elide: Text.ElideRight
                }
                Row {
                    visible: bannerBox.info.hasGuide === true
                    spacing: 8
                    Text { text: bannerBox.info.start || ""; color: Brand.mutedText; font.pixelSize: 12 }
                    ProgressStrip { width: 200; value: bannerBox.info.progress || 0; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: bannerBox.info.end || ""; color: Brand.mutedText; font.pixelSize: 12 }
                }
                Text {
                    visible: (bannerBox.info.next || "") !== ""
                    width: parent.width
                    text: bannerBox.info.next || ""
                    color: Brand.mutedText
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
                Text {
                    text: "↑ ↓ cambiar canal  ·  L lista de canales"
                    color: Brand.mutedText
                    font.pixelSize: 12
                }
            }
        }
    }

    // The control bars: shown while the mouse moves, hidden 3 s after.
    Item {
        id: bars
        anchors.fill: parent
        opacity: page.controlsShown ? 1 : 0
        visible: opacity > 0
        z: 3
        Behavior on opacity { NumberAnimation { duration: 150 } }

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
                BarButton { icon_: "arrow_back"; onClicked: page.screen._close() }
                ChannelLogo {
                    visible: page.screen.logo !== ""
                    url: page.screen.logo
                    name: page.screen.title
                    size: 36
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: page.screen.title
                        width: Math.min(implicitWidth, page.width - 420)
                        color: "white"
                        font.pixelSize: 20
                        font.weight: Font.Black
                        elide: Text.ElideRight
                    }
                    Text {
                        visible: page.screen.subtitle !== ""
                        text: page.screen.subtitle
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
                BarButton { icon_: "flag"; tip: "Reportar un problema (R)"; onClicked: page.screen._reportar() }
                Rectangle {
                    visible: page.screen.live
                    anchors.verticalCenter: parent.verticalCenter
                    width: liveBadge.implicitWidth + 16
                    height: 24
                    radius: 6
                    color: Brand.danger
                    Text {
                        id: liveBadge
                        anchors.centerIn: parent
                        text: "EN VIVO"
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
                BarButton { visible: page.screen.live; icon_: "list"; onClicked: page.screen.toggleChannelList() }
            }
        }

        Rectangle {
            id: bottomBar
            anchors.bottom: parent.bottom
            width: parent.width
            height: page.screen.live ? 72 : 100
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.75) }
            }
            Slider {
                id: seekBar
                visible: !page.screen.live
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: controlsRow.top
                anchors.margins: 12
                from: 0
                to: page.screen.engine ? Math.max(1, page.screen.engine.durationSeconds) : 1
                value: pressed ? value : (page.screen.engine ? page.screen.engine.positionSeconds : 0)
                focusPolicy: Qt.NoFocus
                onPressedChanged: if (!pressed) page.screen.seekTo(value)
                Material.accent: Brand.liveCyan
            }
            Row {
                id: controlsRow
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                spacing: 6
                BarButton {
                    visible: page.screen.count > 1
                    icon_: "skip_previous"
                    onClicked: if (page.screen.hasPrev) page.screen._zap(-1)
                }
                BarButton {
                    icon_: page.screen.engine && page.screen.engine.playing ? "pause" : "play_arrow"
                    onClicked: page.screen.togglePlay()
                }
                BarButton {
                    visible: page.screen.count > 1
                    icon_: "skip_next"
                    onClicked: if (page.screen.hasNext) page.screen._zap(1)
                }
                BarButton {
                    icon_: page.screen.engine && page.screen.engine.volume > 0 ? "volume_up" : "volume_off"
                    onClicked: page.screen.toggleMute()
                }
                Slider {
                    width: 110
                    anchors.verticalCenter: parent.verticalCenter
                    from: 0
                    to: 100
                    value: page.screen.engine ? Math.max(0, page.screen.engine.volume) : 100
                    focusPolicy: Qt.NoFocus
                    onMoved: page.screen.setVolume(value)
                    Material.accent: "white"
                }
                Text {
                    visible: !page.screen.live
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.screen.engine
                          ? page.clock(page.screen.engine.positionSeconds) + " / " + page.clock(page.screen.engine.durationSeconds)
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
                BarButton { id: audioButton; icon_: "audiotrack"; onClicked: trackMenu.openFor(audioButton, true) }
                BarButton { id: subsButton; icon_: "subtitles"; onClicked: trackMenu.openFor(subsButton, false) }
                BarButton {
                    icon_: page.screen.fullScreen ? "fullscreen_exit" : "fullscreen"
                    onClicked: page.screen._toggleFullscreen()
                }
            }
        }
    }

    // 5. The error view, above everything else of the picture.
    Rectangle {
        anchors.fill: parent
        visible: page.screen.errorMessage !== ""
        color: Qt.rgba(0, 0, 0, 0.87)
        z: 6
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 14
            Icon { name: "error_outline"; size: 60; color: Brand.danger; anchors.horizontalCenter: parent.horizontalCenter }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.screen.errorMessage
                color: "white"
                font.pixelSize: 18
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Puede ser la señal o tu conexión. Intenta de nuevo en un momento."
                color: Brand.mutedText
                font.pixelSize: 14
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Button { text: "Volver"; flat: true; onClicked: page.screen._close() }
                Button {
                    text: "Reportar problema"
                    flat: true
                    icon.source: ""
                    onClicked: page.screen._reportar("no_carga")
                    Icon { name: "flag"; size: 18; anchors.left: parent.left; anchors.leftMargin: 4; anchors.verticalCenter: parent.verticalCenter }
                    leftPadding: 28
                }
                PrimaryButton {
                    text: "Reintentar"
                    onClicked: page.screen.retry()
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
            entries = page.screen.trackEntries(isAudio)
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
                    page.screen.selectTrack(trackMenu.audio, index)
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
        userName: page.screen.userName
        profileName: page.screen.profileName
        phone: page.screen.supportPhone
        onDone: {
            page.screen.reportClosed()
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
            onActiveChanged: if (active && !report.visible) page.screen.pointerPressed()
        }
        HoverHandler {
            cursorShape: page.controlsShown ? Qt.ArrowCursor : Qt.BlankCursor
            onPointChanged: page.poke()
        }
    }
}
