import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The lines of a stock purchase: quantity, unit cost and tax rate edited in
// place, the line total, a remove button, and below the last line the box that
// opens the product picker. The table needs 640 units; narrower, it scrolls.
Rectangle {
    id: table
    property var controller: null
    implicitHeight: whole.implicitHeight + 2
    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.border

    // One editable number: its own text while focused; otherwise, and when it
    // loses focus, the value the line holds (an entry that was not taken reverts).
    component NumberField: AppTextField {
        id: cell
        property string shown: ""
        property bool wholeNumber: false
        signal edited(string text)
        horizontalAlignment: TextInput.AlignHCenter
        leftPadding: 6
        rightPadding: 6
        inputMethodHints: wholeNumber ? Qt.ImhDigitsOnly : Qt.ImhFormattedNumbersOnly
        // Set by hand, never bound: a binding would replace the text being typed.
        Component.onCompleted: text = shown
        onShownChanged: if (!activeFocus && text !== shown) text = shown
        onActiveFocusChanged: if (!activeFocus && text !== shown) text = shown
        onTextEdited: {
            const allowed = table.controller.filterInput(text, wholeNumber)
            if (allowed !== text) text = allowed
            edited(text)
        }
    }

    component Heading: Label { color: Theme.textSecondary; font.pixelSize: Theme.fontSmall; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter }

    ColumnLayout {
        id: whole
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.preferredHeight: content.implicitHeight + (scroller.contentWidth > scroller.width ? 12 : 0)
            contentWidth: Math.max(width, 640)
            contentHeight: content.implicitHeight
            flickableDirection: Flickable.HorizontalFlick
            interactive: contentWidth > width
            clip: true
            ScrollBar.horizontal: ScrollBar { policy: scroller.contentWidth > scroller.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

            ColumnLayout {
                id: content
                width: scroller.contentWidth
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: Theme.spacingMd
                    spacing: 8
                    Heading { text: "Product"; Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft }
                    Heading { text: "Unit"; Layout.preferredWidth: 84 }
                    Heading { text: "Cost Price"; Layout.preferredWidth: 110 }
                    Heading { text: "Tax %"; Layout.preferredWidth: 76 }
                    Heading { text: "Total"; Layout.preferredWidth: 100; horizontalAlignment: Text.AlignRight }
                    Item { Layout.preferredWidth: 40 }
                }
                Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }
                Repeater {
                    model: table.controller.lines
                    delegate: ColumnLayout {
                        id: line
                        required property int index
                        required property string name
                        required property string quantityText
                        required property string costText
                        required property string taxText
                        required property var total
                        Layout.fillWidth: true
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.margins: Theme.spacingMd
                            spacing: 8
                            Label {
                                Layout.fillWidth: true
                                text: line.name
                                font.weight: Font.Bold
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                            }
                            NumberField {
                                objectName: "lineQuantity-" + line.index
                                Layout.preferredWidth: 84
                                wholeNumber: true
                                shown: line.quantityText
                                onEdited: text => table.controller.setQuantityText(line.index, text)
                            }
                            NumberField {
                                objectName: "lineCost-" + line.index
                                Layout.preferredWidth: 110
                                shown: line.costText
                                onEdited: text => table.controller.setCostText(line.index, text)
                            }
                            NumberField {
                                objectName: "lineTax-" + line.index
                                Layout.preferredWidth: 76
                                shown: line.taxText
                                onEdited: text => table.controller.setTaxText(line.index, text)
                            }
                            Item {
                                Layout.preferredWidth: 100
                                implicitHeight: lineTotal.implicitHeight
                                CurrencyText { id: lineTotal; objectName: "lineTotal-" + line.index; anchors.right: parent.right; amount: line.total }
                            }
                            ToolButton {
                                objectName: "lineRemove-" + line.index
                                Layout.preferredWidth: 40
                                text: "\u2715"
                                ToolTip.visible: hovered
                                ToolTip.text: "Remove " + line.name
                                onClicked: table.controller.removeLine(line.index)
                            }
                        }
                        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }
                    }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingMd
            visible: table.controller.productsFailed
            AppText { text: "Could not load products."; color: Theme.danger; Layout.fillWidth: true }
            Button { objectName: "productsRetry"; text: "Retry"; flat: true; onClicked: table.controller.retryProducts() }
        }
        ItemDelegate {
            objectName: "addProductRow"
            Layout.fillWidth: true
            Layout.margins: Theme.spacingMd
            visible: !table.controller.productsFailed
            enabled: !table.controller.productsLoading
            onClicked: table.controller.openPicker()
            background: Rectangle { radius: Theme.radius; color: Theme.inputFill; border.color: Theme.border }
            contentItem: RowLayout {
                Label { text: "+"; color: Theme.brand; font.pixelSize: Theme.fontTitle }
                Label {
                    text: table.controller.productsLoading ? "Loading products\u2026" : "Select product"
                    color: Theme.textSecondary
                    Layout.fillWidth: true
                }
            }
        }
    }
}
