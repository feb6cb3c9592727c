import QtQuick
import QtQuick.Controls
import Miravo

// Shows the splash, the login screen or the signed-in area, with a 450 ms
// cross-fade between them.
Item {
    id: root
    property AppContext context

    RootController {
        id: controller
        session: root.context ? root.context.session : null
    }

    Component {
        id: splashPage
        SplashPage {}
    }
    Component {
        id: loginPage
        LoginPage { context: root.context }
    }
    Component {
        id: signedInPage
        SignedInPage { context: root.context }
    }

    function pageFor(screen) {
        if (screen === RootController.Login)
            return loginPage
        if (screen === RootController.SignedIn)
            return signedInPage
        return splashPage
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: splashPage
        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 450 }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 450 }
        }
    }

    Connections {
        target: controller
        function onScreenChanged() {
            stack.replace(null, root.pageFor(controller.screen))
        }
    }
}
