import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The billing screen's host: loads the layout the shop's configuration
// resolves to over the billing controller's scope, stacks the cafeteria cart
// drawer above it, and feeds keyboard-wedge scans to the controller.
Item {
    id: page
    objectName: "billingPage"
    property alias billing: controller
    // The main window, which takes the orders the pickup and delivery board opens,
    // hands this page its held orders and fills its caller-ID entry points.
    property var mainWindow: null
    Component.onCompleted: {
        if (mainWindow) mainWindow.attachBilling(controller)
        controller.watchScanner(scannerWindow)
    }
    readonly property var definition: controller.layout

    Billing {
        id: controller
        services: Services
        shown: page.visible
    }

    focus: true
    // The scanner is heard over the whole window, wherever the keyboard is.
    readonly property var scannerWindow: Window.window
    onScannerWindowChanged: controller.watchScanner(scannerWindow)

    Loader {
        id: layoutLoader
        objectName: "billingLayoutLoader"
        anchors.fill: parent
        readonly property string component: page.definition.layoutComponent
        onComponentChanged: load()
        Component.onCompleted: load()
        // The first binding of `component` and the completion both ask; the
        // layout (with its catalogue load) is built once.
        property string built: ""
        function load() {
            if (component === built) return
            built = component
            const properties = { scope: controller.scope, billing: controller }
            // The classic layout opens the pickup and delivery board itself.
            if (component === "DefaultLayout") properties.mainWindow = page.mainWindow
            setSource(Qt.resolvedUrl(component + ".qml"), properties)
        }
    }
    Loader {
        id: drawerLoader
        anchors.fill: parent
        readonly property string component: page.definition.hasDrawer && layoutLoader.status === Loader.Ready
                                             ? page.definition.drawerComponent : ""
        onComponentChanged: {
            if (component.length > 0)
                setSource(Qt.resolvedUrl(component + ".qml"), { scope: controller.scope, billing: controller })
            else
                source = ""
        }
    }
}
