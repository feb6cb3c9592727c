import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo.Widgets

// The settings page's speed test: measure the connection, see whether it is
// enough for HD, or report a problem.
Rectangle {
    id: card
    property string userName
    property string profileName
    property string phone
    // Where the report dialog opens (the page that shows the card).
    property Item dialogParent: parent
    implicitHeight: column.implicitHeight + 40
    radius: 14
    color: Brand.surface

    SpeedTestController { id: test }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 12

        Text {
            width: parent.width
            text: test.headline
            color: "white"
            font.pixelSize: test.hasResult && !test.failed ? 24 : 15
            font.bold: test.hasResult
            wrapMode: Text.WordWrap
        }
        Text {
            visible: test.hasResult
            width: parent.width
            text: test.advice
            color: Brand.mutedText
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
        Row {
            spacing: 10
            PrimaryButton {
                text: test.buttonLabel
                enabled: !test.measuring
                onClicked: test.measure()
                BusyIndicator {
                    visible: test.measuring
                    running: visible
                    width: 22
                    height: 22
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    Material.accent: "white"
                }
            }
            OutlineButton {
                text: "Reportar un problema"
                iconName: "flag"
                implicitHeight: 52
                onClicked: report.start("", "", "")
            }
        }
    }

    ReportDialog {
        id: report
        parent: card.dialogParent
        anchors.fill: parent
        z: 50
        userName: card.userName
        profileName: card.profileName
        phone: card.phone
    }
}
