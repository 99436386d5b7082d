import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The billing screen's host: loads the layout the shop's configuration
// resolves to over the billing controller's scope, stacks the cafeteria cart
// drawer above it, and feeds keyboard-wedge scans to the controller. A layout
// component that is not part of this build is replaced by a plain product
// list and cart, so the till stays usable.
Item {
    id: page
    objectName: "billingPage"
    property alias billing: controller
    readonly property var definition: controller.layout

    Billing {
        id: controller
        services: Services
        shown: page.visible
    }

    focus: true
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            controller.scannerEnter()
            event.accepted = true
        } else if (event.text.length > 0) {
            controller.scannerKey(event.text)
        }
    }

    Loader {
        id: layoutLoader
        objectName: "billingLayoutLoader"
        anchors.fill: parent
        readonly property string component: page.definition.layoutComponent
        onComponentChanged: load()
        Component.onCompleted: load()
        function load() {
            setSource(Qt.resolvedUrl("../components/" + component + ".qml"), { scope: controller.scope, billing: controller })
        }
    }
    Loader {
        id: drawerLoader
        anchors.fill: parent
        readonly property string component: page.definition.hasDrawer && layoutLoader.status === Loader.Ready
                                             ? page.definition.drawerComponent : ""
        onComponentChanged: {
            if (component.length > 0)
                setSource(Qt.resolvedUrl("../components/" + component + ".qml"), { scope: controller.scope, billing: controller })
            else
                source = ""
        }
    }
    Loader {
        anchors.fill: parent
        active: layoutLoader.status === Loader.Error
        sourceComponent: fallbackLayout
    }

    Component {
        id: fallbackLayout
        Rectangle {
            objectName: "billingFallbackLayout"
            color: Theme.background
            readonly property var scope: controller.scope
            OrderQuote { id: quote; services: Services; data: scope.data }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 16
                ListView {
                    objectName: "fallbackProducts"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: scope.products
                    delegate: ItemDelegate {
                        required property string id
                        required property string name
                        required property double price
                        width: ListView.view.width
                        contentItem: RowLayout {
                            spacing: 12
                            AppText { text: name; horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true }
                            AppText { text: Helpers.displayPrice(price, false); wrapMode: Text.NoWrap }
                        }
                        onClicked: scope.actions.onAddProduct(id)
                    }
                }
                // The cart keeps its width; the catalogue takes the rest.
                ColumnLayout {
                    Layout.fillWidth: false
                    Layout.preferredWidth: 400
                    Layout.fillHeight: true
                    ListView {
                        objectName: "fallbackCart"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: scope.data.items
                        delegate: Item {
                            required property var modelData
                            width: ListView.view.width
                            height: Math.max(40, cartRow.implicitHeight + 12)
                            RowLayout {
                                id: cartRow
                                anchors.fill: parent
                                spacing: 12
                                AppText { text: modelData.quantity + "×"; wrapMode: Text.NoWrap; color: Theme.textSecondary; Layout.minimumWidth: 32 }
                                AppText { text: modelData.name; horizontalAlignment: Text.AlignLeft; Layout.fillWidth: true }
                                AppText { text: Helpers.displayPrice(modelData.subtotal, false); wrapMode: Text.NoWrap; font.weight: Font.DemiBold }
                            }
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                        }
                    }
                    AppText {
                        objectName: "fallbackTotal"
                        text: "Total " + (quote.hasDisplayQuote ? Helpers.displayPrice(quote.grandTotal, false) : "—")
                        size: 18
                        font.weight: Font.Bold
                    }
                    OrderQuoteStatus { isLoading: quote.isLoading; error: quote.error; onRetry: quote.retry() }
                    PrimaryButton {
                        label: "Checkout"
                        Layout.fillWidth: true
                        onTriggered: scope.actions.onCheckout()
                    }
                }
            }
        }
    }
}
