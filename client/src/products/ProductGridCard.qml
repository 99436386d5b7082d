import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One product in the grid view: a picture tile (initials on its colour when
// there is no picture) with the price, the name and the stock.
AbstractButton {
    id: card
    property var row: null
    property bool showStock: true
    signal tapped()
    objectName: "productCard-" + (row ? row.name : "")
    hoverEnabled: true
    onClicked: tapped()
    background: Rectangle {
        radius: 16
        color: Theme.surface
        border.color: card.hovered ? Theme.borderStrong : Theme.border
        Behavior on border.color { ColorAnimation { duration: 150 } }
    }
    contentItem: ColumnLayout {
        spacing: 6
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: width * 3 / 4
            Layout.margins: 6
            Layout.bottomMargin: 0
            radius: 12
            color: card.row.tintBackground
            clip: true
            Item {
                anchors.fill: parent
                opacity: card.row.hidden ? 0.55 : 1
                Label { anchors.centerIn: parent; visible: !pic.visible; text: card.row.initials; font.pixelSize: Theme.fontHeadlineLarge; font.weight: Font.Black; color: card.row.tintForeground }
                Image { id: pic; anchors.fill: parent; source: card.row.imageUrl; visible: status === Image.Ready; fillMode: Image.PreserveAspectCrop; asynchronous: true; sourceSize.width: 400 }
            }
            Rectangle {
                x: 8; y: 8
                width: priceRow.implicitWidth + 16; height: 28; radius: 14
                color: Theme.surface
                Row {
                    id: priceRow
                    anchors.centerIn: parent
                    spacing: 4
                    Label { visible: card.row.fromPrice; text: "from"; font.pixelSize: Theme.fontCaption; color: Theme.textMuted; anchors.verticalCenter: parent.verticalCenter }
                    CurrencyText { amount: card.row.price; fontWeight: Font.Bold; size: Theme.fontBody; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Rectangle {
                visible: card.row.hidden
                x: 8; anchors.bottom: parent.bottom; anchors.bottomMargin: 8
                width: hiddenText.implicitWidth + 16; height: 24; radius: 12
                color: Theme.scrim
                Label { id: hiddenText; anchors.centerIn: parent; text: "Hidden"; color: Theme.onBrand; font.pixelSize: Theme.fontCaption }
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            text: card.row.name
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.fontBody
            font.weight: Font.DemiBold
            color: card.row.hidden ? Theme.textMuted : Theme.textPrimary
        }
        Item { Layout.fillHeight: true }
        StockPill { visible: card.showStock; Layout.leftMargin: 10; Layout.bottomMargin: 10; label: card.row.stockLabel; kind: card.row.stockKind }
    }
}
