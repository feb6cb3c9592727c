import QtQuick
import Miravo

// A section whose page is not built yet: its icon and name.
Item {
    property ShellNav nav: null
    property int sectionIndex: -1
    property string label
    property string icon

    EmptyPage {
        anchors.fill: parent
        icon: parent.icon
        text: parent.label
    }
}
