import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Ravelto.Core

// The add-product form: name, photo and category; price, cost and the margin
// line; tax group; outside eateries the stock mode, unit, opening stock, alert
// and barcode; and whether it shows on billing. Closes once the server made it.
DialogFrame {
    id: dialog
    objectName: "addProductDialog"
    property var controller: null
    readonly property var ctl: controller
    readonly property real windowWidth: parent ? parent.width : 1024
    width: windowWidth >= 640 ? Math.max(560, Math.min(680, windowWidth * 0.42)) : windowWidth - 32
    height: Math.min(implicitHeight, (parent ? parent.height : 700) * 0.9)
    padding: 0
    closePolicy: ctl && ctl.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    Connections { target: dialog.ctl; function onFinished() { dialog.finish(true) } }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingLg
            TitleText { text: "Add Product"; Layout.fillWidth: true }
            GlossyButton { objectName: "addProductClose"; variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary; label: "\u2715"; nominalHeight: Theme.touchTarget; ToolTip.visible: hovered; ToolTip.text: "Close"; onTriggered: dialog.finish(undefined) }
        }
        FormScrollView {
            id: scroller
            objectName: "addProductForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            spacing: Theme.spacingSm
            ProductIdentityFields {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingLg
                Layout.rightMargin: Theme.spacingLg
                form: dialog.ctl
                editable: dialog.ctl.canCreate
                nameHint: dialog.ctl.nameHint
            }
            GridLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingLg
                Layout.rightMargin: Theme.spacingLg
                columns: 3
                columnSpacing: Theme.spacingMd
                AppText { text: "Selling price"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                AppText { text: "Cost price"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                AppText { text: "Margin"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                AppTextField {
                    objectName: "newSellingPrice"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    placeholderText: "0.00"
                    hasError: dialog.ctl.priceError !== ""
                    validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
                    text: dialog.ctl.sellingPrice
                    onTextEdited: dialog.ctl.sellingPrice = text
                }
                AppTextField {
                    objectName: "newCostPrice"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    placeholderText: "Optional"
                    hasError: dialog.ctl.costError !== ""
                    validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
                    text: dialog.ctl.cost
                    onTextEdited: dialog.ctl.cost = text
                }
                AppText {
                    objectName: "newMargin"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: (dialog.ctl.marginText === "Add both prices" ? "\u2197 " : dialog.ctl.marginLoss ? "\u2198 " : "\u2197 ") + dialog.ctl.marginText
                    color: dialog.ctl.marginText === "Add both prices" ? Theme.textMuted : dialog.ctl.marginLoss ? Theme.danger : Theme.successStrong
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                }
                AppText { objectName: "newPriceError"; text: dialog.ctl.priceError; color: Theme.danger; size: Theme.fontCaption }
                AppText { text: dialog.ctl.costError; color: Theme.danger; size: Theme.fontCaption }
                Item { width: 1 }
            }
            AppText { Layout.leftMargin: Theme.spacingLg; text: "Tax Group"; size: Theme.fontLabel; font.weight: Font.DemiBold }
            AppComboBox {
                objectName: "newTaxGroup"
                Material.background: "transparent"  // flat, as the form's fields: no shadow over its neighbours
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingLg
                Layout.rightMargin: Theme.spacingLg
                Layout.preferredHeight: Theme.touchTarget
                model: dialog.ctl.taxChoices
                textRole: "label"
                onActivated: (index) => dialog.ctl.taxGroupId = dialog.ctl.taxChoices[index].id
                delegate: ItemDelegate {
                    required property int index
                    required property var modelData
                    objectName: "taxGroupOption-" + index
                    width: ListView.view ? ListView.view.width : implicitWidth
                    height: Theme.touchTarget
                    text: Helpers.plainLabel(modelData.label)  // a tax group's name as the shop typed it
                }
            }
            ColumnLayout {
                visible: !dialog.ctl.eatery
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingLg
                Layout.rightMargin: Theme.spacingLg
                spacing: Theme.spacingSm
                AppText { text: "Stock tracking"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                AppComboBox {
                    id: modeBox
                    objectName: "newStockMode"
                    Material.background: "transparent"  // flat, as the form's fields: no shadow over its neighbours
                    readonly property var modes: [{ value: "inherit", label: "Use license default" }, { value: "track", label: "Always track stock" }, { value: "ignore", label: "Ignore stock" }]
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.touchTarget
                    model: modes
                    textRole: "label"
                    currentIndex: Math.max(0, modes.findIndex(m => m.value === dialog.ctl.stockMode))
                    onActivated: (index) => dialog.ctl.stockMode = modes[index].value
                    delegate: ItemDelegate {
                        required property int index
                        required property var modelData
                        objectName: "stockMode-" + modelData.value
                        width: ListView.view ? ListView.view.width : implicitWidth
                        height: Theme.touchTarget
                        text: modelData.label
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    ColumnLayout {
                        Layout.fillWidth: true
                        AppText { text: "Measure Unit"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                        AppComboBox {
                            objectName: "newUnit"
                            Material.background: "transparent"  // flat, as the form's fields: no shadow over its neighbours
                            Layout.fillWidth: true
                            Layout.preferredHeight: Theme.touchTarget
                            model: dialog.ctl.unitChoices
                            textRole: "label"
                            currentIndex: Math.max(0, dialog.ctl.unitChoices.findIndex(u => u.code === dialog.ctl.unit))
                            onActivated: (index) => dialog.ctl.unit = dialog.ctl.unitChoices[index].code
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        AppText { text: "Stock Quantity"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                        AppTextField {
                            objectName: "newStock"
                            Layout.fillWidth: true
                            validator: RegularExpressionValidator { regularExpression: /^\d*$/ }
                            text: dialog.ctl.stockText
                            onTextEdited: dialog.ctl.stockText = text
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    ColumnLayout {
                        Layout.fillWidth: true
                        AppText { text: "Minimum Stock Alert"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                        AppTextField {
                            objectName: "newMinStock"
                            Layout.fillWidth: true
                            placeholderText: "0 = off"
                            hasError: dialog.ctl.minStockError !== ""
                            validator: RegularExpressionValidator { regularExpression: /^\d*$/ }
                            text: dialog.ctl.minStockText
                            onTextEdited: dialog.ctl.minStockText = text
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        AppText { text: "Barcode"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spacingSm
                            AppTextField {
                                objectName: "newBarcode"
                                Layout.fillWidth: true
                                text: dialog.ctl.barcode
                                onTextEdited: dialog.ctl.barcode = text
                            }
                            BarcodeImageButton { objectName: "newBarcodeImageButton"; form: dialog.ctl }
                        }
                    }
                }
                AppText { visible: text !== ""; text: dialog.ctl.minStockError; color: Theme.danger; size: Theme.fontCaption }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingLg
                Layout.rightMargin: Theme.spacingLg
                z: -1  // the switch knob's shadow layer reaches far around it: under the fields above, not over them
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText { text: "Show on billing"; font.weight: Font.Bold }
                    AppText { text: "Off: added hidden, shown on billing later"; color: Theme.textSecondary; size: Theme.fontLabel }
                }
                Switch { objectName: "newActive"; checked: dialog.ctl.active; onToggled: { dialog.ctl.active = checked; checked = Qt.binding(() => dialog.ctl.active) } }
            }
            Rectangle {
                visible: !dialog.ctl.canCreate
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingLg
                Layout.rightMargin: Theme.spacingLg
                implicitHeight: 48
                radius: Theme.radius
                color: Theme.warningFill
                AppText { anchors.centerIn: parent; text: "Your account cannot create new products."; color: Theme.warningText }
            }
            Item { implicitHeight: Theme.spacingSm }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: Theme.spacingLg
            spacing: Theme.spacingMd
            CancelButton { objectName: "addProductCancel"; onTriggered: dialog.finish(undefined) }
            GlossyButton {
                objectName: "addProductSubmit"
                label: "Add Product"
                nominalHeight: Theme.touchTarget
                loading: dialog.ctl.busy
                enabled: dialog.ctl.canCreate && !dialog.ctl.uploading
                onTriggered: dialog.ctl.submit()
            }
        }
    }
}
