import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The first tab of the product details: whether cashiers can sell it, what is
// missing from its set-up, its figures, the price of each option with its tax,
// its stock and its facts. It changes nothing itself: every action goes to the
// details dialog, and without the right to update products there is none.
Flickable {
    id: tab
    objectName: "overviewTab"
    property var controller: null
    property var details: null
    readonly property var ctl: controller
    readonly property bool actions: details !== null && details.canUpdate
    clip: true
    contentHeight: column.implicitHeight + 2 * Theme.spacingLg
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: Theme.spacingLg
        y: Theme.spacingLg
        width: tab.width - 2 * Theme.spacingLg
        spacing: 14

        // ---- billing ----
        Card {
            RowLayout {
                width: parent.width
                AppText { text: tab.ctl.active ? "\u25C9" : "\u2298"; size: 22 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText { objectName: "billingTitle"; text: tab.ctl.active ? "Showing on billing" : "Hidden from billing"; font.weight: Font.Bold }
                    AppText { text: tab.ctl.active ? "Cashiers can sell this item right now" : "Cashiers can't see or sell this item"; color: Theme.textSecondary; size: Theme.fontSmall }
                }
                Switch {
                    objectName: "overviewBillingSwitch"
                    checked: tab.ctl.active
                    enabled: tab.actions
                    onToggled: {
                        tab.details.setOnBilling(checked)
                        checked = Qt.binding(() => tab.ctl.active)  // follows the product, also when a refusal puts it back
                    }
                }
            }
        }

        // ---- set-up hints ----
        Card {
            visible: tab.ctl.todos.length > 0
            ColumnLayout {
                width: parent.width
                spacing: Theme.spacingSm
                AppText { text: "FINISH SETTING UP"; size: Theme.fontCaption; font.weight: Font.Bold; color: Theme.textSecondary }
                Repeater {
                    model: tab.ctl.todos
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        // A row as tall as its button whether or not the button shows yet: the
                        // rows were laid out before the right to edit was known, and the buttons
                        // then stood over each other ("Add photo" on "Add cost").
                        Layout.minimumHeight: Theme.touchTarget
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            AppText { objectName: "todo-" + modelData.key; text: modelData.title; font.weight: Font.DemiBold }
                            AppText { text: modelData.hint; color: Theme.textSecondary; size: Theme.fontSmall; elide: Text.ElideRight; Layout.fillWidth: true }
                        }
                        GlossyButton {
                            objectName: "todoAction-" + modelData.key
                            visible: tab.actions
                            variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                            label: modelData.action; nominalHeight: Theme.touchTarget
                            onTriggered: tab.details.startEdit(modelData.tab, modelData.openAt)
                        }
                    }
                }
            }
        }

        // ---- figures ----
        GridLayout {
            Layout.fillWidth: true
            columns: column.width >= 620 ? 4 : 2
            columnSpacing: 12
            rowSpacing: 12
            Repeater {
                model: tab.ctl.kpis
                delegate: Rectangle {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: kpiColumn.implicitHeight + 24
                    radius: Theme.radiusLg
                    color: Theme.surface
                    border.color: Theme.border
                    ColumnLayout {
                        id: kpiColumn
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 2
                        AppText { text: modelData.label; size: Theme.fontSmall; color: Theme.textSecondary }
                        AppText {
                            objectName: "kpi-" + modelData.key
                            text: modelData.value
                            size: Theme.fontTitle; font.weight: Font.Bold
                            fontSizeMode: Text.HorizontalFit; minimumPixelSize: 10; Layout.fillWidth: true
                            color: modelData.key === "margin" && modelData.tone === 1 ? Theme.successStrong : Theme.textPrimary
                        }
                        AppText {
                            objectName: "kpiSub-" + modelData.key
                            text: modelData.sub
                            size: Theme.fontSmall
                            fontSizeMode: Text.HorizontalFit; minimumPixelSize: 8; Layout.fillWidth: true
                            color: modelData.tone === 1 ? Theme.successStrong : modelData.tone === 2 ? Theme.danger : Theme.textSecondary
                        }
                    }
                }
            }
        }

        // ---- prices ----
        Card {
            ColumnLayout {
                width: parent.width
                spacing: Theme.spacingSm
                RowLayout {
                    Layout.fillWidth: true
                    AppText { text: "Price"; font.weight: Font.Bold; Layout.fillWidth: true }
                    GlossyButton {
                        objectName: "overviewEditSizes"
                        visible: tab.actions
                        variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                        iconText: "+"; label: tab.ctl.sizesAction; nominalHeight: 36
                        onTriggered: tab.details.startEdit(1)
                    }
                }
                PriceRow { head: true; barcode: tab.ctl.barcodeColumn; cells: ["OPTION", "PRICE", "COST", "MARGIN", "BARCODE"] }
                Repeater {
                    model: tab.ctl.priceRows
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                        PriceRow {
                            objectName: "priceRow-" + index
                            muted: modelData.inactive
                            barcode: tab.ctl.barcodeColumn
                            cells: [modelData.option, modelData.price, modelData.cost, modelData.margin, modelData.barcode]
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
                AppText { objectName: "taxFooter"; text: tab.ctl.taxFooter; size: Theme.fontSmall; color: Theme.textSecondary }
            }
        }

        // ---- inventory ----
        Card {
            ColumnLayout {
                width: parent.width
                spacing: Theme.spacingSm
                AppText { text: "Inventory"; font.weight: Font.Bold }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    AppText {
                        size: 24
                        text: !tab.ctl.tracks ? "\u221E" : tab.ctl.stockKind === "ok" ? "\u25A3" : tab.ctl.stockKind === "low" ? "\u26A0" : "\u2205"
                        color: !tab.ctl.tracks ? Theme.textMuted : tab.ctl.stockKind === "ok" ? Theme.successStrong : tab.ctl.stockKind === "low" ? Theme.attention : Theme.danger
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        AppText { objectName: "stockTitle"; text: tab.ctl.stockTitle; font.weight: Font.Bold }
                        AppText { text: tab.ctl.stockText; color: Theme.textSecondary; size: Theme.fontSmall; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }
                    GlossyButton {
                        objectName: "overviewHistory"
                        visible: tab.ctl.tracks
                        variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                        label: "History"; nominalHeight: 36
                        onTriggered: tab.details.tab = 2
                    }
                    GlossyButton {
                        objectName: "overviewUpdateStock"
                        visible: tab.ctl.tracks && tab.actions
                        variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                        label: "Update stock"; nominalHeight: 36
                        onTriggered: tab.details.startEdit(0, "stock")
                    }
                    GlossyButton {
                        objectName: "overviewTrackStock"
                        visible: !tab.ctl.tracks && tab.actions
                        loading: tab.details !== null && tab.details.trackingStock
                        label: "Track stock"; nominalHeight: 36
                        onTriggered: tab.details.trackStock()
                    }
                }
            }
        }

        // ---- facts ----
        Card {
            ColumnLayout {
                width: parent.width
                spacing: 0
                Repeater {
                    model: tab.ctl.facts
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        Rectangle { visible: index > 0; Layout.fillWidth: true; height: 1; color: Theme.divider }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                            Layout.bottomMargin: 8
                            AppText { text: modelData.label; color: Theme.textSecondary; Layout.preferredWidth: 120 }
                            AppText {
                                objectName: "fact-" + index
                                text: modelData.value
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignRight
                                wrapMode: Text.Wrap
                                color: modelData.strong ? Theme.textPrimary : Theme.textSecondary
                                font.weight: modelData.strong ? Font.Bold : Font.Normal
                            }
                        }
                    }
                }
            }
        }
    }

    component Card: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.childrenRect.height + 2 * Theme.spacingLg
        radius: Theme.radiusLg
        color: Theme.surface
        border.color: Theme.border
        Item {
            id: inner
            x: Theme.spacingLg
            y: Theme.spacingLg
            width: parent.width - 2 * Theme.spacingLg
            height: childrenRect.height
        }
    }

    // Columns by weight: option 4, price 3, cost 3, margin 2 and, with the
    // barcode column, an empty 1 before barcode 3; one line per cell.
    component PriceRow: Item {
        id: priceRow
        property var cells: []
        property bool head: false
        property bool muted: false
        property bool barcode: true
        readonly property int count: barcode ? 5 : 4
        readonly property real unit: Math.max(0, width - cellRow.spacing * (count - 1)) / (barcode ? 16 : 12)
        Layout.fillWidth: true
        implicitHeight: cellRow.implicitHeight + 12
        Row {
            id: cellRow
            y: 6
            spacing: Theme.spacingSm
            Repeater {
                model: priceRow.count
                delegate: AppText {
                    required property int index
                    readonly property var weights: [4, 3, 3, 2, 4]
                    width: priceRow.unit * weights[index]
                    leftPadding: index === 4 ? priceRow.unit : 0  // the empty column before the barcode
                    wrapMode: Text.NoWrap
                    text: priceRow.cells[index] !== undefined ? priceRow.cells[index] : ""
                    horizontalAlignment: index >= 1 && index <= 3 ? Text.AlignRight : Text.AlignLeft
                    elide: Text.ElideRight
                    size: priceRow.head ? Theme.fontCaption : Theme.fontBody
                    font.weight: priceRow.head ? Font.Bold : (index === 0 ? Font.DemiBold : Font.Normal)
                    color: priceRow.head || priceRow.muted || text === "\u2014" || text === "Not set" ? Theme.textMuted
                           : index === 3 ? Theme.successStrong : Theme.textPrimary
                }
            }
        }
    }
}
