import QtQuick

// The subtitle lines over a picture: white, centred at its foot on a dark
// box, wrapped to stay inside it. `inset` is the box's padding and its least
// distance from the picture's sides; the page sets how high it stands
// (anchors.bottomMargin).
Rectangle {
    id: box
    property alias text: line.text
    property alias pixelSize: line.font.pixelSize
    property alias lineHeight: line.lineHeight
    property real inset: 16

    visible: text !== ""
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    width: Math.min(line.implicitWidth + box.inset, parent.width - 2 * box.inset)
    height: line.implicitHeight + box.inset / 2
    color: Qt.rgba(0, 0, 0, 2 / 3)

    Text {
        id: line
        anchors.centerIn: parent
        width: Math.min(implicitWidth, box.parent.width - 3 * box.inset)
        color: "white"
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
}
