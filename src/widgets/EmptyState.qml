import QtQuick
import Miravo.Widgets

// Icon and message for an empty list, centred.
Item {
    id: root
    property string icon
    property string text
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidthOfText, root.width > 0 ? root.width : implicitWidthOfText)
        readonly property real implicitWidthOfText: Math.max(56, message.implicitWidth)
        spacing: 12
        Icon {
            name: root.icon
            size: 56
            color: Brand.line
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            id: message
            text: root.text
            width: parent.width
            color: Brand.mutedText
            font.pixelSize: 15
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
