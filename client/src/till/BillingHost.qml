import QtQuick
import Ravelto
import Ravelto.Core

// Where the main window meets the billing page: whether the billing layout is
// drawn edge to edge, and the page itself, which takes the orders the window
// holds for it and its caller-ID entry points.
QtObject {
    id: host
    property var mainWindow
    property bool visible: false
    readonly property bool hasDrawer: mainWindow ? mainWindow.billingHasDrawer : false
    readonly property Component pageComponent: Component {
        BillingPage { mainWindow: host.mainWindow }
    }
}
