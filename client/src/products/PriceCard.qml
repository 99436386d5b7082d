import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The editor's price card: selling price, cost, margin and profit for a
// product sold at one price (else a pointer to the sizes tab), the unit it
// is sold by, its barcode and its tax group.
Rectangle {
    id: card
    objectName: "priceCard"
    property var ctl: null
    property alias barcodeField: barcodeInput
    Layout.fillWidth: true
    Layout.leftMargin: Theme.spacingLg
    Layout.rightMargin: Theme.spacingLg
    implicitHeight: body.implicitHeight + 2 * Theme.spacingLg
    radius: Theme.radiusCard
    color: Theme.surface
    border.color: Theme.border
    readonly property color positiveInk: Theme.successStrong
    readonly property color warningInk: Theme.danger

    ColumnLayout {
        id: body
        anchors.fill: parent
        anchors.margins: Theme.spacingLg
        spacing: Theme.spacingSm
        AppText { text: "Price"; font.weight: Font.Bold }

        GridLayout {
            visible: !card.ctl.sizesMode
            Layout.fillWidth: true
            columns: 3
            columnSpacing: Theme.spacingMd
            rowSpacing: Theme.spacingXs
            AppText { text: "Selling price"; size: Theme.fontLabel; font.weight: Font.DemiBold }
            AppText { text: "Cost price"; size: Theme.fontLabel; font.weight: Font.DemiBold }
            AppText { text: "Margin"; size: Theme.fontLabel; font.weight: Font.DemiBold }
            AppTextField {
                objectName: "sellingPrice"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                placeholderText: "0.00"
                font.pixelSize: Theme.fontLead
                font.weight: Font.Bold
                enabled: card.ctl.canEdit
                hasError: card.ctl.priceError !== ""
                leftPadding: 14 + currencyA.implicitWidth + 6
                validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
                text: card.ctl.sellingPrice
                onTextEdited: card.ctl.sellingPrice = text
                Label { id: currencyA; text: card.ctl.currency; color: Theme.textMuted; font.weight: Font.DemiBold; anchors.left: parent.left; anchors.leftMargin: 14; anchors.verticalCenter: parent.verticalCenter }
            }
            AppTextField {
                objectName: "costPrice"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                placeholderText: "Optional"
                enabled: card.ctl.canEdit
                leftPadding: 14 + currencyB.implicitWidth + 6
                validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
                text: card.ctl.cost
                onTextEdited: card.ctl.cost = text
                Label { id: currencyB; text: card.ctl.currency; color: Theme.textMuted; font.weight: Font.DemiBold; anchors.left: parent.left; anchors.leftMargin: 14; anchors.verticalCenter: parent.verticalCenter }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: Theme.touchTarget
                radius: Theme.radius
                color: card.ctl.marginTone === 2 ? Theme.dangerFill : card.ctl.marginTone === 1 ? Theme.successFill : Theme.neutralFill
                AppText {
                    objectName: "marginText"
                    anchors.centerIn: parent
                    text: card.ctl.marginText
                    font.weight: Font.Bold
                    color: card.ctl.marginTone === 2 ? card.warningInk : card.ctl.marginTone === 1 ? card.positiveInk : Theme.textMuted
                }
            }
            AppText { objectName: "priceError"; text: card.ctl.priceError; color: Theme.danger; size: Theme.fontCaption }
            AppText { text: "Not shown to customers"; color: Theme.textMuted; size: Theme.fontCaption }
            AppText {
                objectName: "profitLine"
                Layout.fillWidth: true
                text: card.ctl.profitText
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                size: Theme.fontCaption
                color: card.ctl.profitTone === 2 ? card.warningInk : Theme.textSecondary
            }
        }

        Rectangle {
            visible: card.ctl.sizesMode
            Layout.fillWidth: true
            implicitHeight: 56
            radius: Theme.radius
            color: Theme.surfaceMuted
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingMd
                anchors.rightMargin: Theme.spacingSm
                AppText { text: "\u2699  Priced per size. Edit in Sizes & options."; color: Theme.textSecondary; Layout.fillWidth: true }
                GlossyButton { objectName: "openSizesTab"; variant: "ghost"; backgroundColor: Theme.surfaceMuted; foregroundColor: Theme.brand; label: "Open"; nominalHeight: Theme.touchTarget; onTriggered: card.ctl.tab = 1 }
            }
        }

        GridLayout {
            // Hidden whole when neither "Sold by" nor the barcode shows (a product in sizes in
            // an eatery): a grid of hidden cells kept its height, an empty band in the card.
            visible: !card.ctl.sizesMode || card.ctl.showBarcode
            Layout.fillWidth: true
            columns: width >= 620 ? 2 : 1
            columnSpacing: Theme.spacingMd
            ColumnLayout {
                visible: !card.ctl.sizesMode
                Layout.fillWidth: true
                AppText { text: "Sold by"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                Flow {
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                        model: card.ctl.unitChoices
                        delegate: AbstractButton {
                            id: unitSeg
                            required property var modelData
                            objectName: "unit-" + modelData.code
                            height: 44
                            width: unitText.implicitWidth + 24
                            enabled: card.ctl.canEdit
                            onClicked: card.ctl.unit = modelData.code
                            background: Rectangle {
                                radius: Theme.radiusControl
                                color: unitSeg.modelData.selected ? Theme.brandTint : Theme.neutralFill
                                border.color: unitSeg.modelData.selected ? Theme.brand : "transparent"
                                FocusRing { shown: unitSeg.visualFocus }
                            }
                            contentItem: Label { id: unitText; text: unitSeg.modelData.label; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; color: unitSeg.modelData.selected ? Theme.brand : Theme.textPrimary }
                        }
                    }
                }
            }
            ColumnLayout {
                visible: card.ctl.showBarcode
                Layout.fillWidth: true
                AppText { text: "Barcode"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    AppTextField {
                        id: barcodeInput
                        objectName: "barcodeField"
                        Layout.fillWidth: true
                        placeholderText: "Scan or type"
                        enabled: card.ctl.canEdit
                        text: card.ctl.barcode
                        onTextEdited: card.ctl.barcode = text
                    }
                    BarcodeImageButton { objectName: "barcodeImageButton"; form: card.ctl }
                }
            }
        }

        AppText { Layout.topMargin: Theme.spacingSm; text: card.ctl.taxLabel; size: Theme.fontLabel; font.weight: Font.DemiBold }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.ctl.taxChips
                delegate: AbstractButton {
                    id: taxChip
                    required property var modelData
                    required property int index
                    objectName: "taxChip-" + index
                    height: 44
                    width: taxText.implicitWidth + 28
                    enabled: card.ctl.canEdit
                    Accessible.role: Accessible.Button
                    Accessible.checked: modelData.selected
                    onClicked: card.ctl.taxGroupId = modelData.id
                    background: Rectangle {
                        radius: 22
                        color: taxChip.modelData.selected ? Theme.brandTint : Theme.surface
                        border.color: taxChip.modelData.selected ? Theme.brand : Theme.border
                        FocusRing { shown: taxChip.visualFocus }
                    }
                    contentItem: Label { id: taxText; text: taxChip.modelData.label; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; color: Theme.textPrimary }
                }
            }
        }
    }

    // The ring round a chip that holds the keyboard (Tab), as the app's buttons draw theirs.
    component FocusRing: Rectangle {
        property bool shown: false
        visible: shown
        anchors.fill: parent
        anchors.margins: -3
        radius: parent.radius + 3
        color: "transparent"
        border.width: 2
        border.color: Theme.brand
    }
}
