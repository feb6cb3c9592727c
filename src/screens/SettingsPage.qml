import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// Ajustes: a scrolling column of cards. Draws SettingsController's state and
// forwards input to it.
FocusScope {
    id: screen
    // Given by the shell: its navigation handle and the shell itself (which
    // opens the profiles screen over it).
    property ShellNav nav: null
    property ShellController shell: null
    property AppContext context
    property PageHost host
    property alias controller: settings

    SettingsController {
        id: settings
        context: screen.context
        host: screen.host
        onNotice: (text) => snack.show(text, 4000)
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    // A card: icon and title, then its contents.
    component Card: Rectangle {
        id: card
        property string iconName
        property string title
        default property alias content: body.data
        width: parent ? Math.min(900, parent.width) : 0
        implicitHeight: body.implicitHeight + 48
        radius: 16
        color: Brand.panel
        border.color: Brand.line

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 12

            Row {
                spacing: 12
                Layout.bottomMargin: 4
                Icon { name: card.iconName; size: 24; color: Brand.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: card.title
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.ExtraBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    // A labelled row: the label in grey in a fixed column, the value beside it.
    component InfoRow: RowLayout {
        id: row
        property string label
        property string value
        Layout.fillWidth: true
        spacing: 0
        Text {
            text: row.label
            color: Brand.mutedText
            font.pixelSize: 15
            Layout.preferredWidth: 180
            Layout.alignment: Qt.AlignTop
        }
        Text {
            text: row.value
            color: "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    // Keeps the control that has the keys in view while Tab walks the page.
    PageScroller {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        revealMargin: 24

        Column {
            id: column
            x: 40
            y: 32
            width: flick.width - 80
            spacing: 16

            Text {
                text: "Ajustes"
                color: "white"
                font.pixelSize: 30
                font.weight: Font.Black
                bottomPadding: 8
            }

            // 1. The account.
            Card {
                iconName: "person"
                title: "Mi cuenta"
                Repeater {
                    model: settings.accountRows
                    delegate: InfoRow {
                        required property var modelData
                        label: modelData.label
                        value: modelData.value
                    }
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 12
                    PrimaryButton {
                        id: renewButton
                        objectName: "settings:renew"
                        visible: !settings.playlistLine
                        fill: Brand.chatGreen
                        text: settings.renewLabel
                        implicitHeight: 46
                        implicitWidth: renewRow.implicitWidth + 36
                        onClicked: settings.renew()
                        contentItem: Item {
                            Row {
                                id: renewRow
                                anchors.centerIn: parent
                                spacing: 10
                                Icon { name: "chat"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                                Text {
                                    text: renewButton.text
                                    color: "white"
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                    OutlineButton {
                        objectName: "settings:logout"
                        iconName: "logout"
                        text: "Cerrar sesión"
                        enabled: !settings.loggingOut
                        onClicked: settings.logout()
                    }
                }
            }

            // 2. The viewer profile.
            Card {
                iconName: "people"
                title: "Perfil"
                InfoRow { label: "Perfil actual"; value: settings.profileName }
                Text {
                    Layout.fillWidth: true
                    text: settings.profilesNote
                    color: Brand.mutedText
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }
                OutlineButton {
                    objectName: "settings:profiles"
                    Layout.topMargin: 4
                    iconName: "swap_horiz"
                    text: "Cambiar o administrar perfiles"
                    onClicked: if (screen.shell) screen.shell.openProfiles()
                }
            }

            // 3. Playback.
            Card {
                iconName: "video_settings"
                title: "Reproducción"
                Text {
                    visible: !settings.playlistLine
                    text: "Formato de TV en vivo"
                    color: "white"
                    font.pixelSize: 15
                    font.bold: true
                }
                Text {
                    visible: !settings.playlistLine
                    Layout.fillWidth: true
                    text: "Si un canal se corta o no abre, prueba con otro formato."
                    color: Brand.mutedText
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }
                // Segmented control: one choice lit; arrows move, Enter or Space chooses.
                // A playlist's entries come with their own addresses: no format to pick.
                Rectangle {
                    id: segments
                    visible: !settings.playlistLine
                    Layout.topMargin: 2
                    implicitWidth: segmentRow.implicitWidth + 8
                    implicitHeight: 48
                    radius: 12
                    color: Brand.background
                    border.color: Brand.line
                    Row {
                        id: segmentRow
                        anchors.centerIn: parent
                        spacing: 4
                        Repeater {
                            id: segmentRepeater
                            model: settings.liveFormats
                            delegate: AbstractButton {
                                id: segment
                                required property var modelData
                                required property int index
                                objectName: "format:" + modelData.value
                                readonly property bool chosen: settings.liveFormat === modelData.value
                                readonly property bool lit: hovered || visualFocus
                                text: modelData.label
                                implicitWidth: Math.max(120, segmentLabel.implicitWidth + 32)
                                implicitHeight: 40
                                hoverEnabled: true
                                focusPolicy: Qt.StrongFocus
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                                Keys.onLeftPressed: if (index > 0) segmentRepeater.itemAt(index - 1).forceActiveFocus()
                                Keys.onRightPressed: if (index < segmentRepeater.count - 1) segmentRepeater.itemAt(index + 1).forceActiveFocus()
                                onClicked: settings.setLiveFormat(modelData.value)
                                background: Rectangle {
                                    radius: 9
                                    color: segment.chosen ? Brand.accent : (segment.lit ? Brand.surface : "transparent")
                                    border.width: segment.lit ? 2 : 0
                                    border.color: "white"
                                }
                                contentItem: Text {
                                    id: segmentLabel
                                    text: segment.text
                                    color: segment.chosen || segment.lit ? "white" : Brand.mutedText
                                    font.pixelSize: 14
                                    font.weight: segment.chosen ? Font.ExtraBold : Font.DemiBold
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: "Atajos del reproductor: Espacio pausa · F pantalla completa · ← → adelantar/atrasar · ↑ ↓ cambiar canal (en vivo) · L lista de canales · M silenciar · R reportar un problema · Esc salir"
                    color: Brand.mutedText
                    font.pixelSize: 14
                    lineHeight: 1.2
                    wrapMode: Text.WordWrap
                }
            }

            // 4. The connection.
            Card {
                iconName: "speed"
                title: "Mi internet"
                SpeedTestCard {
                    Layout.fillWidth: true
                    userName: settings.userName
                    profileName: settings.profileName
                    phone: settings.phone
                    dialogParent: screen
                }
            }

            // 5. The catalogue.
            Card {
                iconName: "cloud_sync"
                title: "Contenido"
                Repeater {
                    model: settings.contentRows
                    delegate: InfoRow {
                        required property var modelData
                        label: modelData.label
                        value: modelData.value
                    }
                }
                OutlineButton {
                    objectName: "settings:refresh"
                    Layout.topMargin: 8
                    iconName: "refresh"
                    busy: settings.refreshing
                    enabled: !settings.refreshing
                    text: settings.refreshText
                    onClicked: settings.refreshCatalog()
                }
            }

            // 6. About.
            Card {
                iconName: "info"
                title: "Acerca de"
                InfoRow { label: "Aplicación"; value: "Miravo TV para Mac" }
                InfoRow { label: "Versión"; value: settings.version }
                OutlineButton {
                    objectName: "settings:update"
                    Layout.topMargin: 8
                    iconName: "system_update"
                    busy: settings.checking
                    enabled: !settings.checking
                    text: "Buscar actualizaciones"
                    onClicked: settings.checkUpdates()
                }
            }
        }
    }

    SnackBar { id: snack }
}
