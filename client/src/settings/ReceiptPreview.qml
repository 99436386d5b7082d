import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// A sample receipt on screen, as wide as the paper compares, headed by the
// shop's details from the configuration copy. It prints nothing.
Rectangle {
    id: preview
    objectName: "receiptPreview"
    property string paperSize: "72mm"
    implicitHeight: sheet.height + 2 * Theme.spacingLg
    radius: Theme.radiusLg
    color: Theme.surfaceSunken

    ReceiptPreviewModel {
        id: model
        services: Services
        paperSize: preview.paperSize
    }

    Rectangle {
        id: sheet
        objectName: "receiptSheet"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Theme.spacingLg
        width: Math.min(model.sheetWidth, preview.width - 2 * Theme.spacingLg)
        height: lines.implicitHeight + 40
        color: Theme.paper
        Accessible.role: Accessible.Graphic
        Accessible.name: model.accessibleName
        ColumnLayout {
            id: lines
            x: 20; y: 20
            width: sheet.width - 40
            spacing: 6
            component Line: RowLayout {
                property string leftText: ""
                property string rightText: ""
                property bool emphasised: false
                Layout.fillWidth: true
                Label { Layout.fillWidth: true; text: parent.leftText; font.family: "monospace"; font.pixelSize: parent.emphasised ? Theme.fontLead : Theme.fontSmall; font.bold: parent.emphasised; color: Theme.ink; elide: Text.ElideRight }
                Label { text: parent.rightText; font.family: "monospace"; font.pixelSize: parent.emphasised ? Theme.fontLead : Theme.fontSmall; font.bold: parent.emphasised; color: Theme.ink }
            }
            component Rule: Label {
                Layout.fillWidth: true
                text: "- ".repeat(80)
                clip: true
                elide: Text.ElideNone
                wrapMode: Text.NoWrap
                font.family: "monospace"
                font.pixelSize: Theme.fontSmall
                color: Theme.documentRule
            }
            Label { objectName: "previewShopName"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: model.shopName; textFormat: Text.PlainText; font.family: "monospace"; font.pixelSize: Theme.fontTitle; font.bold: true; color: Theme.ink; wrapMode: Text.Wrap }
            Label { objectName: "previewPhone"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; visible: model.phone.length > 0; text: model.phone; textFormat: Text.PlainText; font.family: "monospace"; font.pixelSize: Theme.fontSmall; color: Theme.documentMuted }
            Label { objectName: "previewDateLine"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: model.dateLine; font.family: "monospace"; font.pixelSize: 12; color: Theme.documentMuted }
            Rule {}
            Line { leftText: "Fresh Milk 1L \u00D72"; rightText: "13.00" }
            Line { leftText: "Basmati Rice 5kg"; rightText: "22.50" }
            Line { leftText: "Tomatoes 1kg"; rightText: "4.00" }
            Line { leftText: "Arabic Bread"; rightText: "2.50" }
            Rule {}
            Line { leftText: "VAT 5%"; rightText: "2.10" }
            Line { objectName: "previewTotal"; leftText: model.totalLabel; rightText: "44.10"; emphasised: true }
            Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: "Thank you for shopping"; font.family: "monospace"; font.pixelSize: Theme.fontSmall; color: Theme.documentMuted }
        }
    }
}
