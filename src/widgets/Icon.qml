import QtQuick

// A Material icon by its ligature name ("live_tv", "person", ...).
Text {
    property string name
    property real size: 24
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    color: "white"
    renderType: Text.QtRendering
}
