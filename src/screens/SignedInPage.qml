import QtQuick
import QtQuick.Controls
import Miravo

// The signed-in area: the splash until the profile store is attached, then
// the profiles screen until a profile is chosen, then the shell; 350 ms
// cross-fades between them. Pages over the shell go on the same stack, and
// the player and dialogs over the window, through the area's page host.
Item {
    id: area
    property AppContext context

    SignedInController {
        id: controller
        context: area.context
    }

    PageHost {
        id: pageHost
        context: area.context
        stack: stack
        layer: area.Window.contentItem
    }

    Component { id: splash; SplashPage {} }
    Component { id: profiles; ProfilesPage { context: area.context } }
    Component { id: shell; ShellPage { context: area.context; host: pageHost } }

    function pageFor() {
        if (!controller.ready)
            return splash
        return controller.chosen ? shell : profiles
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: splash
        replaceEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 350 } }
        replaceExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 350 } }
    }

    Connections {
        target: controller
        function onReadyChanged() { stack.replace(null, area.pageFor()) }
        function onChosenChanged() { stack.replace(null, area.pageFor()) }
    }

    // Runs after the first frame of the area is on screen.
    Component.onCompleted: Qt.callLater(controller.start) // qmllint disable type
}
