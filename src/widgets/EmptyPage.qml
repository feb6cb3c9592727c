import QtQuick
import Miravo.Widgets

// Icon and message for a page or list with nothing to show.
Item {
    id: root
    property string icon
    property string text
    Column {
        anchors.centerIn: parent
        spacing: 12
        Icon { name: root.icon; size: 56; color: Brand.line; anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            text: root.text
            color: Brand.mutedText
            font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
