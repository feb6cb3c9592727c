import QtQuick
import QtQuick.Controls
import Miravo

// Shows the splash, the login screen or the signed-in area, with a 450 ms
// cross-fade between them.
Item {
    id: root
    property alias session: controller.session

    RootController {
        id: controller
    }

    Component {
        id: splashPage
        SplashPage {}
    }
    Component {
        id: loginPage
        LoginPage {}
    }
    Component {
        id: signedInPage
        SignedInPage {}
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
