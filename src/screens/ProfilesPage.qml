import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// "¿Quién está viendo?": profile tiles, management mode, the error view.
Item {
    id: screen
    property AppContext context
    property bool overShell: false
    readonly property var store: screen.context ? screen.context.profiles : null

    ProfilesController {
        id: controller
        context: screen.context
        overShell: screen.overShell
        onToast: (message) => { toastText.text = message; toast.visible = true; toastTimer.restart() }
        onCloseRequested: screen.close()
        onPinRequested: (message) => pinDialog.ask(message, (ok) => controller.pinAnswered(ok))
        onEditRequested: (index) => editDialog.edit(index)
        Component.onCompleted: load()
    }

    function close() {
        if (screen.StackView.view) screen.StackView.view.pop()
    }
    StackView.onRemoved: Hosted.done()

    RadialBackdrop {
        anchors.fill: parent
        inner: Brand.splashViolet
        outer: Brand.background
        cx: 0.5
        cy: 0.3
        reach: 1.2
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: controller.loading
        visible: running
    }

    // Error view.
    Column {
        anchors.centerIn: parent
        spacing: 18
        visible: !controller.loading && controller.error.length > 0
        Icon { name: "cloud_off"; size: 64; color: Brand.line; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            text: "No se pudieron cargar los perfiles.\n" + controller.error
            color: Brand.mutedText
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Row {
            spacing: 12
            anchors.horizontalCenter: parent.horizontalCenter
            PrimaryButton { text: "Reintentar"; onClicked: controller.load() }
            PrimaryButton { text: "Entrar sin perfil"; fill: Brand.surface; onClicked: controller.skip() }
        }
    }

    Flickable {
        anchors.fill: parent
        visible: !controller.loading && controller.error.length === 0
        contentHeight: Math.max(height, content.implicitHeight + 80)
        clip: true

        ColumnLayout {
            id: content
            width: parent.width
            y: Math.max(40, (parent.height - implicitHeight) / 2)
            spacing: 28

            BrandLogo { logoWidth: 90; Layout.alignment: Qt.AlignHCenter; Layout.preferredWidth: implicitWidth; Layout.preferredHeight: implicitHeight }
            Text {
                text: controller.title
                color: "white"
                font.pixelSize: 40
                font.weight: Font.ExtraBold
                Layout.alignment: Qt.AlignHCenter
            }
            Flow {
                id: tiles
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(1000, screen.width - 80, implicitTilesWidth)
                readonly property int count: repeater.count + (addTile.visible ? 1 : 0)
                readonly property real implicitTilesWidth: count * 160 + Math.max(0, count - 1) * 30
                spacing: 30

                Repeater {
                    id: repeater
                    model: screen.store ? screen.store.profiles : []
                    delegate: Hoverable {
                        id: tile
                        width: 160
                        height: 200
                        objectName: "profileTile_" + index
                        onTap: controller.choose(index)
                        Component.onCompleted: if (index === controller.focusIndex()) forceActiveFocus()
                        Column {
                            spacing: 12
                            Item {
                                width: 148
                                height: 148
                                anchors.horizontalCenter: parent.horizontalCenter
                                scale: tile.active ? 1.08 : 1
                                Behavior on scale { NumberAnimation { duration: 150 } }
                                ProfileAvatar {
                                    anchors.centerIn: parent
                                    size: 140
                                    name: modelData.name
                                    color: modelData.color
                                    kid: modelData.kid
                                    imageUrl: screen.store ? screen.store.avatarUrlOf(modelData.avatar) : ""
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 0.14 * 148
                                    color: "transparent"
                                    border.width: 4
                                    border.color: tile.active ? "white" : "transparent"
                                }
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 140; height: 140; radius: 0.14 * 140
                                    color: "#99000000"
                                    visible: controller.manage
                                    Icon { anchors.centerIn: parent; name: "edit"; size: 44 }
                                }
                            }
                            Text {
                                width: 160
                                text: modelData.name
                                color: tile.active ? "white" : Brand.mutedText
                                font.pixelSize: 18
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                    }
                }

                Hoverable {
                    id: addTile
                    objectName: "addTile"
                    visible: screen.store && repeater.count < screen.store.max
                    width: 160
                    height: 200
                    onTap: controller.add()
                    Column {
                        spacing: 12
                        Rectangle {
                            width: 148; height: 148; radius: 24
                            anchors.horizontalCenter: parent.horizontalCenter
                            color: Brand.panel
                            border.width: addTile.active ? 4 : 1
                            border.color: addTile.active ? "white" : Brand.line
                            scale: addTile.active ? 1.08 : 1
                            Behavior on scale { NumberAnimation { duration: 150 } }
                            Icon { anchors.centerIn: parent; name: "add"; size: 72; color: addTile.active ? "white" : Brand.mutedText }
                        }
                        Text {
                            width: 160
                            text: "Agregar perfil"
                            color: addTile.active ? "white" : Brand.mutedText
                            font.pixelSize: 18
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                }
            }

            Hoverable {
                id: manageButton
                objectName: "manageButton"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: manageLabel.implicitWidth + 48
                implicitHeight: 48
                Layout.preferredWidth: implicitWidth
                Layout.preferredHeight: implicitHeight
                onTap: controller.toggleManage()
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: "transparent"
                    border.color: manageButton.active ? "white" : Brand.line
                }
                Text {
                    id: manageLabel
                    anchors.centerIn: parent
                    text: controller.manage ? "LISTO" : "ADMINISTRAR PERFILES"
                    color: manageButton.active ? "white" : Brand.mutedText
                    font.pixelSize: 15
                    font.letterSpacing: 3
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Text {
                visible: controller.footnote.length > 0
                text: controller.footnote
                color: Brand.mutedText
                opacity: 0.8
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }

    Hoverable {
        id: back
        visible: screen.overShell
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 20
        width: 48
        height: 48
        onTap: screen.close()
        Rectangle { anchors.fill: parent; radius: 24; color: back.active ? Qt.rgba(1, 1, 1, 0.1) : "transparent" }
        Icon { anchors.centerIn: parent; name: "arrow_back"; size: 28; color: back.active ? "white" : Brand.mutedText }
    }

    KidPinDialog { id: pinDialog; prompt: controller.pinPrompt }
    ProfileEditDialog {
        id: editDialog
        controller: controller
        avatars: screen.store ? screen.store.avatars : []
        avatarBase: screen.store ? screen.store.avatarBase : ""
    }

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
        visible: controller.busy
        BusyIndicator { anchors.centerIn: parent; running: parent.visible }
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: toast
        visible: false
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 32
        width: toastText.implicitWidth + 40
        height: 48
        radius: 10
        color: Brand.surface
        Text { id: toastText; anchors.centerIn: parent; color: "white"; font.pixelSize: 15 }
        Timer { id: toastTimer; interval: 4000; onTriggered: toast.visible = false }
    }
}
