import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo

// The panel of one programme of the guide, over the page: what it is, when,
// how long, its description, and the buttons the guide's controller offers
// for it. Escape, "Cerrar" or a click outside close it.
ModalFrame {
    id: panel
    property GuideDetail detail
    signal act(string action)
    signal close()
    cardWidth: 600
    closeOnOutside: true
    onOutsideClicked: panel.close()
    Keys.onEscapePressed: panel.close()

    Text {
        width: parent.width
        text: panel.detail.title
        color: "white"
        font.pixelSize: 24
        font.weight: Font.ExtraBold
        wrapMode: Text.WordWrap
    }
    Text {
        width: parent.width
        text: panel.detail.channelName
        color: Brand.mutedText
        font.pixelSize: 15
        elide: Text.ElideRight
    }
    Row {
        visible: panel.detail.when.length > 0
        spacing: 12
        Text {
            text: panel.detail.when
            color: panel.detail.onAir ? Brand.accent : "white"
            font.pixelSize: 15
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: panel.detail.length
            color: Brand.mutedText
            font.pixelSize: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            visible: panel.detail.onAir
            implicitWidth: nowText.implicitWidth + 14
            implicitHeight: nowText.implicitHeight + 4
            radius: 6
            color: Brand.accent
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: nowText
                anchors.centerIn: parent
                text: "AHORA"
                color: "white"
                font.pixelSize: 11
                font.weight: Font.Black
            }
        }
    }
    Row {
        visible: panel.detail.archive
        spacing: 8
        Icon { name: "history"; size: 18; color: Brand.liveCyan; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: "Disponible en el archivo"
            color: Brand.liveCyan
            font.pixelSize: 14
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        objectName: "guideDetailNote"
        visible: text.length > 0
        width: parent.width
        text: panel.detail.note
        color: Brand.starAmber
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }
    BusyIndicator {
        visible: panel.detail.descriptionLoading
        running: visible
        width: 32
        height: 32
        Material.accent: Brand.accent
    }
    Text {
        visible: text.length > 0
        width: parent.width
        text: panel.detail.description
        color: Qt.rgba(1, 1, 1, 0.78)
        font.pixelSize: 14
        lineHeight: 1.15
        wrapMode: Text.WordWrap
        maximumLineCount: 8
        elide: Text.ElideRight
    }
    Item { width: 1; height: 4 }
    Row {
        id: buttons
        spacing: 10
        // Left and right walk the buttons as Tab does.
        Keys.onRightPressed: buttons.step(true)
        Keys.onLeftPressed: buttons.step(false)
        function step(forward) {
            const item = buttons.Window.activeFocusItem
            if (item) item.nextItemInFocusChain(forward).forceActiveFocus()
        }
        Repeater {
            model: panel.detail.actions
            delegate: DialogButton {
                required property var modelData
                required property int index
                objectName: "guideAction:" + modelData.id
                text: modelData.text
                fill: index === 0 ? Brand.accent : "transparent"
                focus: index === 0
                onClicked: panel.act(modelData.id)
            }
        }
        DialogButton {
            objectName: "guideAction:close"
            text: "Cerrar"
            onClicked: panel.close()
        }
        BusyIndicator {
            visible: panel.detail.busy
            running: visible
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            Material.accent: Brand.accent
        }
    }
}
