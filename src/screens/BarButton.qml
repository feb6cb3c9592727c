import QtQuick
import QtQuick.Controls
import Miravo

// A button of the player's bars: an icon, a tip on hover, never the focus
// (the keys are the page's).
ToolButton {
    id: button
    property string icon_
    property string tip
    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    contentItem: Icon { name: button.icon_; size: 26; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
    ToolTip.visible: tip !== "" && hovered
    ToolTip.text: tip
}
