import QtQuick
import QtQuick.Layouts
import Miravo.Widgets

// A heading with the brand gradient mark, and an optional small text button
// at the end (actionText; activating it emits actionTapped).
Item {
    id: root
    property string title
    property string actionText
    signal actionTapped()

    implicitHeight: row.implicitHeight + 18 + 10
    implicitWidth: row.implicitWidth + 8

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.topMargin: 18
        anchors.bottomMargin: 10
        spacing: 10

        Rectangle {
            Layout.preferredWidth: 4
            Layout.preferredHeight: 20
            radius: 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Brand.liveCyan }
                GradientStop { position: 0.33; color: Brand.accent }
                GradientStop { position: 0.66; color: Brand.deepAccent }
                GradientStop { position: 1.0; color: Brand.navy }
            }
        }
        Text {
            text: root.title
            color: "white"
            font.pixelSize: 19
            font.weight: Font.ExtraBold
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Hoverable {
            id: action
            visible: root.actionText.length > 0
            implicitWidth: actionLabel.implicitWidth + 20
            implicitHeight: 32
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            onTap: root.actionTapped()
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: action.active ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
            }
            Text {
                id: actionLabel
                anchors.centerIn: parent
                text: root.actionText
                color: action.active ? "white" : Brand.accent
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }
}
