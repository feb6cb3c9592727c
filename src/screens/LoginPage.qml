import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Miravo

// The sign-in page: the pitch on the left, the form card on the right.
Item {
    id: screen
    property AppContext context

    LoginController {
        id: controller
        context: screen.context
    }

    RadialBackdrop {
        anchors.fill: parent
        inner: "#221046"
        outer: Brand.background
        cx: 0.25
        cy: 0.35
        reach: 1.3
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 48
        spacing: 32

        // Left pane: 5 parts of the width.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 5

            ColumnLayout {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 24
                width: parent.width - 24
                spacing: 18

                BrandLogo { logoWidth: 200; Layout.preferredWidth: implicitWidth; Layout.preferredHeight: implicitHeight }
                Text {
                    text: "Toda tu TV en la computadora"
                    color: "white"
                    font.pixelSize: 40
                    font.weight: Font.Black
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    text: "Canales en vivo, eventos deportivos, películas y series.\nSigue viendo donde te quedaste en la TV o el celular."
                    color: Brand.mutedText
                    font.pixelSize: 17
                    lineHeight: 1.3
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 10
                    Repeater {
                        model: [
                            { icon: "live_tv", label: "TV en vivo" },
                            { icon: "sports_soccer", label: "Eventos" },
                            { icon: "movie", label: "Películas" },
                            { icon: "video_library", label: "Series" },
                            { icon: "people", label: "Perfiles" }
                        ]
                        delegate: Rectangle {
                            height: 40
                            width: chipRow.implicitWidth + 28
                            radius: 20
                            color: Qt.rgba(1, 1, 1, 0.06)
                            border.color: Brand.line
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 8
                                Icon { name: modelData.icon; size: 18; color: Brand.liveCyan; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: modelData.label; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }
            }
        }

        // Right pane: 4 parts of the width, the card centred.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 4

            Rectangle {
                id: shadow
                anchors.fill: card
                anchors.topMargin: 14
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                anchors.bottomMargin: -14
                radius: 26
                color: "black"
                opacity: 0.35
            }

            Rectangle {
                id: card
                width: 430
                height: form.implicitHeight + 64
                anchors.centerIn: parent
                radius: 22
                color: Qt.rgba(Brand.panel.r, Brand.panel.g, Brand.panel.b, 0.92)
                border.color: Brand.line

                ColumnLayout {
                    id: form
                    anchors.fill: parent
                    anchors.margins: 32
                    spacing: 14

                    Text {
                        text: "Iniciar sesión"
                        color: "white"
                        font.pixelSize: 26
                        font.weight: Font.ExtraBold
                    }
                    // The two ways in. Left and right move between them; Enter,
                    // Space or a click chooses one and goes to its first field.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 48
                        radius: 12
                        color: Brand.background
                        border.color: Brand.line
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 4
                            spacing: 4
                            WayTab {
                                id: xtreamTab
                                objectName: "loginWay:xtream"
                                text: "Usuario y contraseña"
                                iconName: "person"
                                chosen: !controller.playlistMode
                                onClicked: screen.chooseWay(false)
                                Keys.onRightPressed: playlistTab.forceActiveFocus()
                                KeyNavigation.tab: playlistTab
                            }
                            WayTab {
                                id: playlistTab
                                objectName: "loginWay:playlist"
                                text: "Lista M3U"
                                iconName: "playlist_play"
                                chosen: controller.playlistMode
                                onClicked: screen.chooseWay(true)
                                Keys.onLeftPressed: xtreamTab.forceActiveFocus()
                                KeyNavigation.tab: screen.firstField()
                            }
                        }
                    }

                    Text {
                        text: controller.playlistMode
                              ? "Pega la dirección de tu lista o elige un archivo de tu computadora."
                              : "Usa el usuario y la contraseña de tu línea."
                        color: Brand.mutedText
                        font.pixelSize: 14
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                    }

                    FieldBox {
                        id: playlistField
                        objectName: "playlistField"
                        visible: controller.playlistMode
                        Layout.fillWidth: true
                        label: "Dirección de la lista"
                        hint: "https://… o /carpeta/lista.m3u"
                        icon: "playlist_play"
                        // It usually holds the user and password of the line.
                        secret: !controller.showPassword
                        KeyNavigation.tab: playlistEye
                        onAccepted: screen.submit()
                        trailing: Row {
                            spacing: 2
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            FieldButton {
                                id: playlistEye
                                iconName: controller.showPassword ? "visibility_off" : "visibility"
                                tip: controller.showPassword ? "Ocultar" : "Mostrar"
                                onClicked: controller.showPassword = !controller.showPassword
                                KeyNavigation.tab: browse
                            }
                            FieldButton {
                                id: browse
                                objectName: "playlistBrowse"
                                iconName: "folder_open"
                                tip: "Elegir un archivo"
                                onClicked: fileDialog.open()
                                KeyNavigation.tab: enter
                            }
                        }
                    }
                    RowLayout {
                        visible: controller.playlistMode && note.text.length > 0
                        Layout.fillWidth: true
                        spacing: 8
                        Icon { name: "info"; size: 18; color: Brand.liveCyan; Layout.alignment: Qt.AlignTop }
                        Text {
                            id: note
                            objectName: "playlistNote"
                            text: controller.addressNote(playlistField.text)
                            color: "white"
                            font.pixelSize: 13
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }

                    FieldBox {
                        id: serverField
                        objectName: "serverField"
                        visible: controller.needsServerField && !controller.playlistMode
                        Layout.fillWidth: true
                        label: "Servidor"
                        hint: "http://dominio:puerto"
                        icon: "dns"
                        KeyNavigation.tab: userField
                        onAccepted: userField.forceActiveFocus()
                    }
                    FieldBox {
                        id: userField
                        objectName: "userField"
                        visible: !controller.playlistMode
                        Layout.fillWidth: true
                        label: "Usuario"
                        icon: "person"
                        focus: true
                        KeyNavigation.tab: passwordField
                        onAccepted: passwordField.forceActiveFocus()
                        Component.onCompleted: forceActiveFocus()
                    }
                    FieldBox {
                        id: passwordField
                        objectName: "passwordField"
                        visible: !controller.playlistMode
                        Layout.fillWidth: true
                        label: "Contraseña"
                        icon: "lock"
                        secret: !controller.showPassword
                        KeyNavigation.tab: eye
                        onAccepted: screen.submit()
                        trailing: ToolButton {
                            id: eye
                            width: 44
                            height: 44
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            focusPolicy: Qt.StrongFocus
                            ToolTip.visible: hovered || visualFocus
                            ToolTip.text: controller.showPassword ? "Ocultar" : "Mostrar"
                            contentItem: Icon {
                                name: controller.showPassword ? "visibility_off" : "visibility"
                                size: 22
                                color: eye.hovered || eye.visualFocus ? "white" : Brand.mutedText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle { radius: 22; color: eye.visualFocus ? Qt.rgba(1, 1, 1, 0.1) : "transparent" }
                            onClicked: controller.showPassword = !controller.showPassword
                            KeyNavigation.tab: enter
                        }
                    }

                    Rectangle {
                        visible: controller.error.length > 0
                        Layout.fillWidth: true
                        implicitHeight: errorRow.implicitHeight + 24
                        radius: 10
                        color: Qt.rgba(Brand.danger.r, Brand.danger.g, Brand.danger.b, 0.15)
                        border.color: Qt.rgba(Brand.danger.r, Brand.danger.g, Brand.danger.b, 0.5)
                        RowLayout {
                            id: errorRow
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 10
                            Icon { name: "error_outline"; size: 20; color: Brand.danger; Layout.alignment: Qt.AlignTop }
                            Text {
                                text: controller.error
                                color: "white"
                                font.pixelSize: 14
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                        }
                    }

                    PrimaryButton {
                        id: enter
                        objectName: "enterButton"
                        text: "Entrar"
                        busy: controller.busy
                        enabled: !controller.busy
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        onClicked: screen.submit()
                        KeyNavigation.tab: chat
                    }

                    AbstractButton {
                        id: chat
                        Layout.alignment: Qt.AlignHCenter
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        implicitHeight: 40
                        implicitWidth: chatRow.implicitWidth + 24
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        background: Rectangle {
                            radius: 10
                            color: chat.hovered || chat.visualFocus ? Qt.rgba(1, 1, 1, 0.07) : "transparent"
                        }
                        contentItem: Item {
                            Row {
                                id: chatRow
                                anchors.centerIn: parent
                                spacing: 8
                                Icon { name: "chat"; size: 20; color: Brand.chatGreen; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: "¿No tienes cuenta? Escríbenos por WhatsApp"
                                    color: "white"
                                    font.pixelSize: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        onClicked: controller.openSupportChat()
                        KeyNavigation.tab: xtreamTab
                    }
                }
            }
        }
    }

    FileDialog {
        id: fileDialog
        title: "Elegir una lista M3U"
        nameFilters: ["Listas M3U (*.m3u *.m3u8)", "Todos los archivos (*)"]
        onAccepted: {
            playlistField.text = controller.pathOf(selectedFile)
            playlistField.forceActiveFocus()
        }
    }

    // One of the two ways in, drawn as a segment of the bar above the form.
    component WayTab: AbstractButton {
        id: tab
        property string iconName
        property bool chosen
        readonly property bool lit: hovered || visualFocus
        Layout.fillWidth: true
        Layout.fillHeight: true
        // The space shared out by what each label needs: the longer one is
        // not squeezed to its edges.
        Layout.preferredWidth: tabLabel.implicitWidth + 28
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 9
            color: tab.chosen ? Brand.accent : (tab.lit ? Brand.surface : "transparent")
            border.width: tab.visualFocus ? 2 : 0
            border.color: "white"
        }
        contentItem: Item {
            Row {
                id: tabLabel
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    name: tab.iconName
                    size: 18
                    color: tab.chosen || tab.lit ? "white" : Brand.mutedText
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: tab.text
                    color: tab.chosen || tab.lit ? "white" : Brand.mutedText
                    font.pixelSize: 14
                    font.weight: tab.chosen ? Font.ExtraBold : Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    // A round icon button at the end of a field.
    component FieldButton: ToolButton {
        id: button
        property string iconName
        property string tip
        width: 44
        height: 44
        focusPolicy: Qt.StrongFocus
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: tip
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Icon {
            name: button.iconName
            size: 22
            color: button.hovered || button.visualFocus ? "white" : Brand.mutedText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle { radius: 22; color: button.visualFocus ? Qt.rgba(1, 1, 1, 0.1) : "transparent" }
    }

    function firstField() {
        if (controller.playlistMode) return playlistField
        return controller.needsServerField ? serverField : userField
    }

    function chooseWay(playlist) {
        controller.playlistMode = playlist
        screen.firstField().forceActiveFocus()
    }

    function submit() {
        if (controller.playlistMode) controller.submitPlaylist(playlistField.text)
        else controller.submit(userField.text, passwordField.text, serverField.text)
    }
}
