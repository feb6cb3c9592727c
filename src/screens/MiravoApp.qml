import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Miravo

// The application window: dark theme, Spanish texts, one route (the root).
// The start-up hands it the app's context, which goes down to every page.
ApplicationWindow {
    id: window
    required property AppContext context
    title: "Miravo TV"
    width: 1440
    height: 860
    minimumWidth: 1024
    minimumHeight: 640
    visible: false
    color: Brand.background
    font.family: Brand.fontFamily

    Material.theme: Material.Dark
    Material.primary: Brand.accent
    Material.accent: Brand.accent
    Material.background: Brand.background
    Material.foreground: "white"

    RootPage {
        anchors.fill: parent
        context: window.context
    }
}
