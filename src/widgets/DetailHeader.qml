import QtQuick
import QtQuick.Layouts
import Miravo.Widgets

// The head of a title's page: the poster and, beside it, the title, the
// facts line, the page's buttons in a row that wraps, and under them what
// the page adds (its children).
RowLayout {
    id: header
    property string posterUrl
    // The poster is two wide by three high.
    property real posterWidth: 260
    property string title
    property string rating
    property var facts: []
    property alias buttons: buttonRow.data
    default property alias details: column.data

    spacing: 36

    RoundedNetImage {
        Layout.preferredWidth: header.posterWidth
        Layout.preferredHeight: header.posterWidth * 3 / 2
        Layout.alignment: Qt.AlignTop
        url: header.posterUrl
        cacheWidth: 2 * header.posterWidth
        radius: 14
    }

    ColumnLayout {
        id: column
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 14

        Text {
            objectName: "detailTitle"
            Layout.fillWidth: true
            text: header.title
            color: "white"
            font.pixelSize: 38
            font.weight: Font.Black
            wrapMode: Text.WordWrap
        }

        FactsLine {
            Layout.fillWidth: true
            rating: header.rating
            facts: header.facts
        }

        Flow {
            id: buttonRow
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 12
        }
    }
}
