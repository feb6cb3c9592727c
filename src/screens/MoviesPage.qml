import QtQuick
import Miravo

// Películas: the browser over the line's movies.
FocusScope {
    id: page
    property AppContext context
    property PageHost host
    property alias controller: screen
    // False while the shell shows another page: the view goes (its posters
    // and delegates with it) and the browser keeps the state for the next.
    property bool shown: true

    MoviesController {
        id: screen
        context: page.context
        host: page.host
    }

    Rectangle { anchors.fill: parent; color: Brand.background }

    Loader {
        anchors.fill: parent
        focus: true
        active: page.shown
        sourceComponent: CatalogBrowserView {
            focus: true
            browser: screen.browser
        }
    }
}
