import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Miravo

// Multipantalla: two or four live channels at once. Draws MultiController's
// state and forwards input to it; pushed over the shell.
FocusScope {
    id: page
    objectName: "multiScreenPage"
    property AppContext context
    property alias controller: screen

    MultiController {
        id: screen
        context: page.context
        onCloseRequested: page.close()
        onPickRequested: (index) => picker.start()
    }

    function close() {
        screen.dispose()
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    Component.onCompleted: {
        page.forceActiveFocus()
        screen._restore()
    }
    StackView.onActivated: page.forceActiveFocus()
    StackView.onRemoved: {
        screen.dispose()
        Hosted.done()
    }

    Keys.onPressed: (event) => {
        if (screen._onKey(event.key, event.modifiers))
            event.accepted = true
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    // A round button of the top bar and of the cells. It never takes the
    // focus from the page with a click, so the keys keep acting on the grid.
    component RoundIconButton: AbstractButton {
        id: button
        property string iconName
        property string tip
        property real size: 40
        property color fill: Qt.rgba(1, 1, 1, 0.08)
        implicitWidth: size
        implicitHeight: size
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        ToolTip.visible: tip !== "" && (hovered || visualFocus)
        ToolTip.delay: 400
        ToolTip.text: tip
        background: Rectangle {
            radius: button.size / 2
            color: button.hovered || button.visualFocus ? Qt.lighter(button.fill, 1.6) : button.fill
            border.width: button.visualFocus ? 2 : 0
            border.color: Brand.accent
        }
        contentItem: Icon {
            name: button.iconName
            size: button.size * 0.55
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // ---------------------------------------------------------------- top bar
    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 64
        color: Brand.panel
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Brand.line }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 18
            spacing: 12

            RoundIconButton {
                objectName: "multiBack"
                iconName: "arrow_back"
                tip: "Volver (Esc)"
                onClicked: page.close()
            }
            Icon { name: "grid_view"; size: 26; color: Brand.accent }
            Text {
                text: "Multipantalla"
                color: "white"
                font.pixelSize: 20
                font.weight: Font.ExtraBold
            }
            Text {
                visible: text !== ""
                text: screen.lineText
                color: Brand.mutedText
                font.pixelSize: 14
                Layout.leftMargin: 8
            }
            Item { Layout.fillWidth: true }

            // "2 pantallas" / "4 pantallas".
            Rectangle {
                implicitWidth: segments.implicitWidth + 8
                implicitHeight: 42
                radius: 21
                color: Brand.background
                border.color: Brand.line
                Row {
                    id: segments
                    anchors.centerIn: parent
                    spacing: 4
                    Repeater {
                        model: [2, 4]
                        delegate: AbstractButton {
                            id: segment
                            required property int modelData
                            readonly property bool current: screen.mode === modelData
                            objectName: "mode" + modelData
                            text: modelData + " pantallas"
                            implicitWidth: label.implicitWidth + 36
                            implicitHeight: 34
                            hoverEnabled: true
                            focusPolicy: Qt.TabFocus
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: screen._setMode(modelData)
                            background: Rectangle {
                                radius: 17
                                color: segment.current ? Brand.accent
                                                       : (segment.hovered || segment.visualFocus ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
                                border.width: segment.visualFocus ? 2 : 0
                                border.color: "white"
                                Behavior on color { ColorAnimation { duration: 120 } }
                            }
                            contentItem: Text {
                                id: label
                                text: segment.text
                                color: segment.current || segment.hovered || segment.visualFocus ? "white" : Brand.mutedText
                                font.pixelSize: 14
                                font.weight: segment.current ? Font.Bold : Font.Medium
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }
        }
    }

    // ---------------------------------------------------------------- grid
    Item {
        id: grid
        objectName: "multiGrid"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 10
        readonly property real gap: 8

        // The cells stay where they are made and only move and resize, so a
        // playing picture is never torn down by a change of layout.
        Repeater {
            model: 4
            delegate: Rectangle {
                id: cellView
                required property int index
                readonly property MultiCell cell: screen.cell(index)
                readonly property bool selected: screen.selected === index
                readonly property bool enlarged: screen.enlarged === index
                readonly property int rows: screen.mode === 4 ? 2 : 1
                readonly property real cellWidth: (grid.width - grid.gap) / 2
                readonly property real cellHeight: (grid.height - (rows - 1) * grid.gap) / rows

                objectName: "cell" + index
                visible: screen.enlarged >= 0 ? enlarged : index < screen.mode
                x: screen.enlarged >= 0 ? 0 : (index % 2) * (cellWidth + grid.gap)
                y: screen.enlarged >= 0 ? 0 : Math.floor(index / 2) * (cellHeight + grid.gap)
                width: screen.enlarged >= 0 ? grid.width : cellWidth
                height: screen.enlarged >= 0 ? grid.height : cellHeight
                color: "black"
                radius: 6
                clip: true

                // The picture, fitted and centred by the engine's renderer.
                Loader {
                    anchors.fill: parent
                    active: cellView.cell.engine !== null
                    sourceComponent: MotorView {
                        objectName: "cellVideo" + cellView.index
                        engine: cellView.cell.engine
                    }
                }

                // Subtitles, as in the full-window player, at the cell's scale.
                SubtitleBox {
                    visible: text !== "" && cellView.cell.hasChannel
                    anchors.bottomMargin: 14
                    inset: 12
                    text: cellView.cell.engine ? cellView.cell.engine.subText : ""
                    pixelSize: Math.max(14, Math.round(cellView.height / 22))
                    lineHeight: 1.3
                }

                // A click selects once the double-click interval has passed
                // without a second press; a double click only enlarges, so
                // the sound stays where it was.
                Timer {
                    id: singleClick
                    interval: Application.styleHints.mouseDoubleClickInterval
                    onTriggered: screen._select(cellView.index)
                }
                MouseArea {
                    objectName: "cellMouse" + cellView.index
                    anchors.fill: parent
                    onClicked: singleClick.restart()
                    onDoubleClicked: {
                        singleClick.stop()
                        screen._toggleBig(cellView.index)
                    }
                }

                // Empty cell.
                AbstractButton {
                    id: choose
                    objectName: "choose" + cellView.index
                    visible: !cellView.cell.hasChannel
                    anchors.centerIn: parent
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: screen._pickChannel(cellView.index)
                    implicitWidth: chooseColumn.implicitWidth + 48
                    implicitHeight: chooseColumn.implicitHeight + 32
                    background: Rectangle {
                        radius: 16
                        color: choose.hovered || choose.visualFocus ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                        border.width: choose.visualFocus ? 2 : 0
                        border.color: Brand.accent
                    }
                    contentItem: Item {
                        Column {
                            id: chooseColumn
                            anchors.centerIn: parent
                            spacing: 10
                            Rectangle {
                                width: 64
                                height: 64
                                radius: 32
                                color: choose.hovered || choose.visualFocus ? Brand.accent : Brand.surface
                                anchors.horizontalCenter: parent.horizontalCenter
                                Icon { anchors.centerIn: parent; name: "add"; size: 38; color: "white" }
                            }
                            Text {
                                text: "Elegir canal"
                                color: "white"
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                        }
                    }
                }

                // Opening.
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: cellView.cell.hasChannel && !cellView.cell.started && !cellView.cell.down
                    running: visible
                    enabled: false
                    Material.accent: Brand.liveCyan
                }

                // Channel down.
                Rectangle {
                    objectName: "down" + cellView.index
                    visible: cellView.cell.hasChannel && cellView.cell.down
                    anchors.centerIn: parent
                    width: downRow.implicitWidth + 32
                    height: downRow.implicitHeight + 22
                    radius: 12
                    color: Qt.rgba(0, 0, 0, 0.78)
                    Row {
                        id: downRow
                        anchors.centerIn: parent
                        spacing: 10
                        Icon { name: "signal_wifi_off"; size: 26; color: Brand.danger; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: "Canal caído · reconectando…"
                            color: "white"
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }

                // The channel's name; the speaker says whose sound is on.
                Rectangle {
                    visible: cellView.cell.hasChannel
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.margins: 10
                    width: Math.min(nameRow.implicitWidth + 20, cellView.width - (cellView.selected ? 170 : 20))
                    height: 32
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.62)
                    clip: true
                    Row {
                        id: nameRow
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Icon {
                            visible: cellView.selected
                            name: "volume_up"
                            size: 18
                            color: Brand.liveCyan
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: cellView.cell.channelName
                            color: "white"
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, cellView.width - (cellView.selected ? 220 : 70))
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }

                // The selected cell's buttons.
                Row {
                    visible: cellView.cell.hasChannel && cellView.selected
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 10
                    spacing: 8
                    RoundIconButton {
                        objectName: "change" + cellView.index
                        size: 36
                        fill: Qt.rgba(0, 0, 0, 0.62)
                        iconName: "swap_horiz"
                        tip: "Cambiar canal (Enter)"
                        onClicked: screen._pickChannel(cellView.index)
                    }
                    RoundIconButton {
                        objectName: "big" + cellView.index
                        size: 36
                        fill: Qt.rgba(0, 0, 0, 0.62)
                        iconName: cellView.enlarged ? "fullscreen_exit" : "fullscreen"
                        tip: cellView.enlarged ? "Volver a los cuadros (Esc)" : "En grande (doble clic)"
                        onClicked: screen._toggleBig(cellView.index)
                    }
                    RoundIconButton {
                        objectName: "remove" + cellView.index
                        size: 36
                        fill: Qt.rgba(0, 0, 0, 0.62)
                        iconName: "close"
                        tip: "Quitar canal"
                        onClicked: screen._remove(cellView.index)
                    }
                }

                // The frame, over the picture: thicker and blue when selected.
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    radius: parent.radius
                    border.width: cellView.selected ? 3 : 1
                    border.color: cellView.selected ? Brand.accent : Brand.line
                }
            }
        }
    }

    // ---------------------------------------------------------------- notice
    Rectangle {
        objectName: "multiNotice"
        visible: screen.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        width: Math.min(noticeText.implicitWidth + 40, page.width - 48)
        height: noticeText.implicitHeight + 24
        radius: 14
        color: Qt.rgba(0.02, 0.04, 0.1, 0.92)
        border.color: Brand.line
        Text {
            id: noticeText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 88)
            text: screen.notice
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    ChannelPickerDialog {
        id: picker
        catalog: screen.context ? screen.context.catalog : null
        onChosen: (streamId) => screen.pickerClosed(streamId)
        onDismissed: screen.pickerClosed(-1)
        onFinished: page.forceActiveFocus()
    }
}
