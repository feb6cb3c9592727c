import QtQuick
import Miravo.Widgets

// The line of facts under a title: a star and the rating when there is one,
// then each fact, with dots between them.
Flow {
    id: line
    property string rating
    property var facts: []
    spacing: 10

    Row {
        visible: line.rating.length > 0
        spacing: 4
        height: 24
        Icon { name: "star"; size: 20; color: Brand.starAmber; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "factRating"
            text: line.rating
            color: "white"
            font.pixelSize: 16
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Repeater {
        model: line.facts
        delegate: Row {
            required property string modelData
            required property int index
            spacing: 10
            height: 24
            Text {
                visible: index > 0 || line.rating.length > 0
                text: "•"
                color: Brand.mutedText
                font.pixelSize: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "fact"
                text: modelData
                color: Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
