import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo.Widgets

// The manual report: the reason (unless the caller knows it), a progress
// step while the connection is measured and the report goes out, then the
// offer to hand the report to the support chat. `start()` opens it; `done`
// fires when it has closed.
Item {
    id: dialog
    property alias userName: flow.userName
    property alias profileName: flow.profileName
    property alias phone: flow.phone
    signal done()
    visible: flow.step === ReportFlow.ChoosingReason || flow.step === ReportFlow.Sending || flow.step === ReportFlow.Result

    function start(contentType, content, motivo) {
        flow.contentType = contentType || ""
        flow.content = content || ""
        flow.begin(motivo || "")
    }

    ReportFlow {
        id: flow
        onFinished: dialog.done()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea {
            anchors.fill: parent
            onClicked: if (flow.step !== ReportFlow.Sending) flow.cancel()
        }
    }

    Keys.onEscapePressed: flow.cancel()

    Rectangle {
        objectName: "reportPanel"
        anchors.centerIn: parent
        width: 460
        height: content.implicitHeight + 48
        radius: 16
        color: Brand.panel
        border.color: Brand.line
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 14

            // Reason.
            Text {
                visible: flow.step === ReportFlow.ChoosingReason
                text: "Reportar un problema"
                color: "white"
                font.pixelSize: 20
                font.bold: true
            }
            Repeater {
                model: flow.step === ReportFlow.ChoosingReason ? flow.motivos : []
                ItemDelegate {
                    required property var modelData
                    width: content.width
                    height: 48
                    text: modelData.label
                    Material.foreground: "white"
                    onClicked: flow.choose(modelData.code)
                }
            }

            // Sending.
            Row {
                visible: flow.step === ReportFlow.Sending
                spacing: 14
                BusyIndicator { running: parent.visible; width: 36; height: 36; Material.accent: Brand.liveCyan }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.width - 50
                    text: "Enviando el reporte y midiendo tu internet…"
                    color: "white"
                    font.pixelSize: 15
                    wrapMode: Text.WordWrap
                }
            }

            // Result.
            Text {
                visible: flow.step === ReportFlow.Result
                text: "Reportar a Miravo TV"
                color: "white"
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                visible: flow.step === ReportFlow.Result
                width: content.width
                text: flow.resultText
                color: Brand.mutedText
                font.pixelSize: 14
                wrapMode: Text.WordWrap
            }
            Row {
                visible: flow.step === ReportFlow.Result
                anchors.right: parent.right
                spacing: 10
                Button { text: "Cerrar"; flat: true; onClicked: flow.cancel() }
                PrimaryButton {
                    text: "Enviar por WhatsApp"
                    fill: Brand.chatGreen
                    onClicked: flow.sendWhatsApp()
                    Icon { name: "chat"; size: 18; anchors.left: parent.left; anchors.leftMargin: 14; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }
}
