import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Miravo

// The profile editor: name with a live avatar preview, colour swatches,
// avatar images and the kids flag. edit(index) opens it through the profiles
// screen's controller; the result goes back to that controller.
Popup {
    id: dialog
    property ProfilesController controller
    property int index: -1
    // The pictures to choose from ({id, name}) and the address they are under.
    property var avatars: []
    property string avatarBase
    function pictureOf(id) { return id.length > 0 ? avatarBase + id + ".png" : "" }

    function edit(profileIndex) {
        index = profileIndex
        controller.setUpEditor(editor, profileIndex)
        nameField.text = editor.name
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 470
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 26

    onOpened: nameField.forceActiveFocus()
    onClosed: nameField.text = ""

    ProfileEditor {
        id: editor
        onFinished: (result) => {
            dialog.close()
            dialog.controller.applyEdit(dialog.index, result)
        }
    }

    Overlay.modal: Rectangle { color: "#99000000" }
    background: Rectangle { radius: 18; color: Brand.panel; border.color: Brand.line }

    contentItem: ColumnLayout {
        spacing: 14

        Text {
            text: editor.title
            color: "white"
            font.pixelSize: 22
            font.weight: Font.ExtraBold
        }

        RowLayout {
            spacing: 16
            Layout.fillWidth: true
            ProfileAvatar {
                objectName: "editorPreview"
                size: 92
                name: editor.name
                color: editor.color
                imageUrl: dialog.pictureOf(editor.avatar)
                kid: editor.kid
            }
            FieldBox {
                id: nameField
                objectName: "profileNameField"
                Layout.fillWidth: true
                label: "Nombre del perfil"
                icon: "badge"
                input.maximumLength: editor.nameLimit
                onTextChanged: editor.name = text
                onAccepted: editor.save()
            }
        }

        Text { text: "Color"; color: Brand.mutedText; font.pixelSize: 13; font.weight: Font.DemiBold; Layout.topMargin: 4 }
        Flow {
            id: swatches
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: editor.colors
                delegate: Hoverable {
                    id: swatch
                    objectName: "colorSwatch_" + index
                    width: 34
                    height: 34
                    onTap: editor.color = modelData
                    Rectangle {
                        anchors.fill: parent
                        radius: 17
                        color: Helpers.hexColor(modelData)
                        scale: swatch.active ? 1.15 : 1
                        border.width: editor.color === modelData ? 3 : 0
                        border.color: "white"
                        Behavior on scale { NumberAnimation { duration: 100 } }
                    }
                }
            }
        }

        Text { text: "Imagen"; color: Brand.mutedText; font.pixelSize: 13; font.weight: Font.DemiBold; Layout.topMargin: 4 }
        Flow {
            Layout.fillWidth: true
            spacing: 10
            Hoverable {
                id: noImage
                width: 56
                height: 56
                onTap: editor.avatar = ""
                ToolTip.visible: active
                ToolTip.text: "Sin imagen (inicial con color)"
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: Helpers.hexColor(editor.color)
                    scale: noImage.active ? 1.1 : 1
                    border.width: editor.avatar === "" ? 3 : 0
                    border.color: Brand.accent
                    Behavior on scale { NumberAnimation { duration: 100 } }
                    Text { anchors.centerIn: parent; text: "Aa"; color: "white"; font.pixelSize: 20; font.weight: Font.Black }
                }
            }
            BusyIndicator {
                visible: dialog.avatars.length === 0
                running: visible
                width: 28
                height: 28
                y: 14
            }
            Repeater {
                model: dialog.avatars
                delegate: Hoverable {
                    id: choice
                    objectName: "avatarChoice_" + index
                    width: 56
                    height: 56
                    onTap: editor.avatar = modelData.id
                    ToolTip.visible: active
                    ToolTip.text: modelData.name
                    Item {
                        anchors.fill: parent
                        scale: choice.active ? 1.1 : 1
                        Behavior on scale { NumberAnimation { duration: 100 } }
                        NetImage {
                            anchors.fill: parent
                            anchors.margins: 3
                            url: dialog.pictureOf(modelData.id)
                            cacheWidth: 128
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: "transparent"
                            border.width: editor.avatar === modelData.id ? 3 : 0
                            border.color: Brand.accent
                        }
                    }
                }
            }
        }

        Hoverable {
            id: kidBox
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: kidRow.implicitHeight + 12
            onTap: editor.kid = !editor.kid
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: kidBox.active ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            }
            RowLayout {
                id: kidRow
                anchors.fill: parent
                anchors.margins: 6
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    width: 22
                    height: 22
                    radius: 5
                    color: editor.kid ? Brand.kidsAmber : "transparent"
                    border.width: 2
                    border.color: editor.kid ? Brand.kidsAmber : (kidBox.active ? "white" : Brand.mutedText)
                    Icon { anchors.centerIn: parent; visible: editor.kid; name: "check"; size: 18; color: "black" }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text { text: "Perfil infantil (solo contenido para niños)"; color: "white"; font.pixelSize: 14; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                    Text { text: "Muestra solo las categorías para niños y pide PIN para salir."; color: Brand.mutedText; font.pixelSize: 12; Layout.fillWidth: true; wrapMode: Text.WordWrap }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
            DialogButton {
                visible: editor.canDelete
                text: "Eliminar"
                textColor: Brand.danger
                onClicked: editor.remove()
            }
            Item { Layout.fillWidth: true }
            DialogButton { text: "Cancelar"; onClicked: dialog.close() }
            DialogButton {
                objectName: "saveButton"
                text: "Guardar"
                fill: Brand.accent
                onClicked: editor.save()
            }
        }
    }
}
