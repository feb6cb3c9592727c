import QtQuick
import QtQuick.Controls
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
                    Text {
                        text: "Usa el usuario y la contraseña de tu línea."
                        color: Brand.mutedText
                        font.pixelSize: 14
                        Layout.bottomMargin: 8
                    }

                    FieldBox {
                        id: serverField
                        objectName: "serverField"
                        visible: controller.needsServerField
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
                        KeyNavigation.tab: controller.needsServerField ? serverField : userField
                    }
                }
            }
        }
    }

    function submit() {
        controller.submit(userField.text, passwordField.text, serverField.text)
    }
}
