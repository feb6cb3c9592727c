import QtQuick
import QtQuick.Controls
import Miravo

// Signed-out page (the login form comes here).
Rectangle {
    color: Brand.background
    Column {
        anchors.centerIn: parent
        spacing: 24
        BrandLogo { logoWidth: 260; anchors.horizontalCenter: parent.horizontalCenter }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Inicia sesión para ver tu lista"
            color: Brand.mutedText
            font.pixelSize: 18
        }
    }
}
