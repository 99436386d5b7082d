import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A new stock purchase, or changes to one, in the right-hand sidebar: the
// vendor, the lines, the default tax rate and notes, and the summary with the
// save buttons. From 780 units of width the lines stand on the left and the
// rest in a 340-unit column on the right; narrower, all in one column.
PurchaseSidebarFrame {
    id: sidebar
    objectName: "purchaseEditor"
    property var controller: null
    title: controller ? controller.title : ""
    closeName: "purchaseEditorClose"
    busy: controller ? controller.saving : false
    width: parent ? (parent.width > 700 ? parent.width * 0.9 : parent.width) : 900
    Component.onCompleted: controller.start()
    Connections {
        target: sidebar.controller
        function onFinished() { sidebar.finish(true) }
    }

    component Section: Rectangle {
        default property alias body: column.data
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 2 * Theme.spacingLg
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border
        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: Theme.spacingLg
            spacing: Theme.spacingSm
        }
    }

    component VendorBox: ItemDelegate {
        objectName: "vendorBox"
        Layout.fillWidth: true
        implicitHeight: 56
        enabled: !sidebar.controller.saving
        onClicked: sidebar.controller.chooseVendor()
        background: Rectangle { radius: Theme.radius; color: Theme.surface; border.color: Theme.borderStrong }
        contentItem: RowLayout {
            spacing: Theme.spacingMd
            Label { text: "\u2302"; font.pixelSize: Theme.fontTitle }
            Label {
                objectName: "vendorBoxName"
                Layout.fillWidth: true
                text: sidebar.controller.vendorName
                font.weight: sidebar.controller.hasVendor ? Font.Bold : Font.Normal
                color: sidebar.controller.hasVendor ? Theme.textPrimary : Theme.textSecondary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Label { text: "\u25BE"; color: Theme.textSecondary }
        }
    }

    component Lines: ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingSm
        StockPurchaseItems { Layout.fillWidth: true; controller: sidebar.controller }
        AppText {
            objectName: "noStockProducts"
            Layout.fillWidth: true
            visible: sidebar.controller.noStockProducts
            text: "No stock products available. Enable inventory tracking on a product first."
            color: Theme.textSecondary
        }
    }

    component Information: Section {
        AppText { text: "Additional information"; font.weight: Font.DemiBold }
        // Labels above the fields: a placeholder goes once the field holds a value ("0").
        AppText { objectName: "defaultTaxLabel"; text: "Default tax (%)"; color: Theme.textSecondary; size: Theme.fontSmall }
        AppTextField {
            objectName: "defaultTaxField"
            Layout.fillWidth: true
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            validator: RegularExpressionValidator { regularExpression: /\d*\.?\d*/ }
            text: sidebar.controller.defaultRateText
            onTextEdited: sidebar.controller.defaultRateText = text
        }
        AppText {
            objectName: "defaultTaxError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: sidebar.controller.defaultRateError
            color: Theme.danger
            size: Theme.fontSmall
            wrapMode: Text.Wrap
        }
        AppText { text: "Applied to products as they are added"; color: Theme.textSecondary; size: Theme.fontSmall }
        AppText { objectName: "purchaseNotesLabel"; text: "Notes"; color: Theme.textSecondary; size: Theme.fontSmall }
        NoteArea {
            objectName: "purchaseNotes"
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            placeholderText: "Notes"
            text: sidebar.controller.notes
            onTextChanged: if (text !== sidebar.controller.notes) sidebar.controller.notes = text
        }
    }

    component SummaryLine: RowLayout {
        id: summaryLine
        property string label
        property var amount
        property real size: Theme.fontBody
        property string name
        Layout.fillWidth: true
        AppText { text: summaryLine.label; size: summaryLine.size; Layout.fillWidth: true; wrapMode: Text.NoWrap }
        AppText {
            objectName: summaryLine.name
            text: Helpers.money(summaryLine.amount)
            size: summaryLine.size
            font.weight: Font.DemiBold
            wrapMode: Text.NoWrap
        }
    }

    component Summary: Section {
        AppText { text: "Summary"; font.weight: Font.DemiBold }
        SummaryLine { label: "Subtotal"; amount: sidebar.controller.subtotal; name: "summarySubtotal" }
        SummaryLine { label: "Tax"; amount: sidebar.controller.taxAmount; name: "summaryTax" }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }
        SummaryLine { label: "Total"; amount: sidebar.controller.totalAmount; size: Theme.fontTitle; name: "summaryTotal" }
        GlossyButton {
            objectName: "saveReceived"
            visible: sidebar.controller.isNew
            Layout.fillWidth: true
            expand: true
            label: "Save & Mark Received"
            nominalHeight: Theme.touchTarget
            enabled: !sidebar.controller.saving
            loading: sidebar.controller.saving
            onTriggered: sidebar.controller.save(true)
        }
        GlossyButton {
            objectName: "savePending"
            visible: sidebar.controller.isNew
            Layout.fillWidth: true
            expand: true
            label: "Save as Pending"
            backgroundColor: Theme.warning
            nominalHeight: Theme.touchTarget
            enabled: !sidebar.controller.saving
            onTriggered: sidebar.controller.save(false)
        }
        SubmitButton {
            objectName: "updatePurchase"
            visible: !sidebar.controller.isNew
            Layout.fillWidth: true
            fullWidth: true
            label: "Update Stock Purchase"
            disabled: sidebar.controller.saving
            loading: sidebar.controller.saving
            onTriggered: sidebar.controller.save(false)
        }
        CancelButton {
            objectName: "purchaseEditorCancel"
            Layout.fillWidth: true
            expand: true
            enabled: !sidebar.controller.saving
            onTriggered: sidebar.finish(undefined)
        }
    }

    Loader {
        anchors.fill: parent
        anchors.margins: Theme.spacingLg
        sourceComponent: width >= 780 ? wide : narrow
    }
    Component {
        id: wide
        RowLayout {
            spacing: Theme.spacingLg
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ColumnLayout { width: parent.width; Lines {} }
            }
            // The summary and its buttons stay in sight; the vendor and the
            // information above them scroll (by the wheel, and to follow Tab).
            ColumnLayout {
                Layout.preferredWidth: 340
                Layout.maximumWidth: 340
                Layout.fillHeight: true
                spacing: Theme.spacingMd
                FormScrollView {
                    objectName: "purchaseEditorSide"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: Theme.spacingMd
                    VendorBox {}
                    Information {}
                }
                Summary {}
            }
        }
    }
    Component {
        id: narrow
        ColumnLayout {
            spacing: Theme.spacingMd
            FormScrollView {
                objectName: "purchaseEditorForm"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: Theme.spacingMd
                VendorBox {}
                Lines {}
                Information {}
            }
            Summary {}
        }
    }
}
