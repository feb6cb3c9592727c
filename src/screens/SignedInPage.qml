import QtQuick
import QtQuick.Controls
import Miravo

// Signed-in area (profiles and the shell come here).
Rectangle {
    color: Brand.background
    Column {
        anchors.centerIn: parent
        spacing: 24
        BrandLogo { logoWidth: 260; anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Sesión iniciada"
            color: Brand.mutedText
            font.pixelSize: 18
        }
    }
}
