import QtQuick
import Ravelto.Core

// Where the main window meets the billing page: whether the billing layout is
// drawn edge to edge, and the page itself.
QtObject {
    id: host
    property var mainWindow
    property bool visible: false
    readonly property bool hasDrawer: false
    readonly property Component pageComponent: Component {
        Item {
            objectName: "billingPage"
            AppText {
                anchors.centerIn: parent
                text: "Billing is not available in this version yet."
                color: Theme.textSecondary
            }
        }
    }
}
