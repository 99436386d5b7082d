import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The whole catalogue as one grid: search, category and stock filters, a
// selection acted on together (a label sheet, stock tracking, delete), and with "Bulk Edit"
// on the name, category, barcode and stock count of each row edited in place.
// State and words live in BulkActionsController.
DialogFrame {
    id: dialog
    objectName: "bulkActionsDialog"
    property var controller: null
    readonly property var ctl: controller
    width: parent ? parent.width * 0.9 : 1000
    height: parent ? parent.height * 0.88 : 700
    padding: Theme.spacingLg
    closePolicy: ctl.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    readonly property var columnWeights: [4, 2, 2, 2, 1]

    contentItem: ColumnLayout {
        id: body
        spacing: Theme.spacingMd

        // ---- title row ----
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            TitleText { text: "Bulk Actions"; size: Theme.fontTitleLarge; Layout.fillWidth: true }
            AppText { visible: dialog.ctl.canEdit; text: "Bulk Edit"; font.weight: Font.DemiBold }
            Switch {
                id: editSwitch
                objectName: "bulk-edit-toggle"
                visible: dialog.ctl.canEdit
                enabled: !dialog.ctl.busy
                checked: dialog.ctl.bulkEdit
                onToggled: {
                    // An open cell edit commits before its editor goes.
                    editSwitch.forceActiveFocus()
                    dialog.ctl.bulkEdit = checked
                    checked = Qt.binding(() => dialog.ctl.bulkEdit)
                }
            }
            ToolButton {
                objectName: "bulkClose"
                text: "\u2715"
                enabled: !dialog.ctl.busy
                ToolTip.visible: hovered
                ToolTip.text: "Close"
                onClicked: dialog.finish(undefined)
            }
        }

        // ---- filters ----
        Flow {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            AppTextField {
                objectName: "bulkSearch"
                width: 300
                label: "Search products"
                placeholderText: "Name or barcode"
                leftPadding: 38
                text: dialog.ctl.searchText
                onTextEdited: dialog.ctl.searchText = text
                Label { text: "\u2315"; color: Theme.textMuted; font.pixelSize: Theme.fontLead; anchors.left: parent.left; anchors.leftMargin: 14; anchors.verticalCenter: parent.verticalCenter }
            }
            AppComboBox {
                id: categoryBox
                objectName: "bulkCategoryFilter"
                width: 220
                height: Theme.touchTarget
                model: dialog.ctl.categoryOptions
                textRole: "name"
                valueRole: "id"
                currentIndex: Math.max(0, indexOfValue(dialog.ctl.categoryFilter))
                onActivated: (index) => dialog.ctl.categoryFilter = model[index].id
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "bulkCategoryOption-" + modelData.name
                    width: ListView.view ? ListView.view.width : implicitWidth
                    height: Theme.touchTarget
                    text: Helpers.plainLabel(modelData.name)
                }
            }
            AppComboBox {
                objectName: "bulkStockFilter"
                width: 190
                height: Theme.touchTarget
                model: dialog.ctl.stockFilterLabels
                currentIndex: dialog.ctl.stockFilter
                onActivated: (index) => dialog.ctl.stockFilter = index
                delegate: ItemDelegate {
                    required property string modelData
                    required property int index
                    objectName: "bulkStockOption-" + modelData
                    width: ListView.view ? ListView.view.width : implicitWidth
                    height: Theme.touchTarget
                    text: modelData
                }
            }
            AppText {
                objectName: "bulkSummary"
                height: Theme.touchTarget
                verticalAlignment: Text.AlignVCenter
                text: dialog.ctl.summaryText
                color: Theme.textSecondary
            }
        }

        // ---- body ----
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator { anchors.centerIn: parent; running: dialog.ctl.loading; visible: running }

            ColumnLayout {
                anchors.centerIn: parent
                visible: !dialog.ctl.loading && dialog.ctl.loadError !== ""
                spacing: Theme.spacingMd
                AppText { objectName: "bulkLoadError"; text: dialog.ctl.loadError; color: Theme.danger; Layout.alignment: Qt.AlignHCenter }
                GlossyButton { objectName: "bulkRetry"; label: "Try again"; nominalHeight: Theme.touchTarget; Layout.alignment: Qt.AlignHCenter; onTriggered: dialog.ctl.retry() }
            }

            Flickable {
                id: sideways
                anchors.fill: parent
                visible: !dialog.ctl.loading && dialog.ctl.loadError === ""
                contentWidth: grid.width
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Rectangle {
                    id: grid
                    width: Math.max(860, sideways.width)
                    height: sideways.height
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.border
                    clip: true
                    readonly property real flexWidth: width - 52 - 16
                    function columnWidth(i) {
                        return flexWidth * dialog.columnWeights[i] / 11
                    }

                    // header
                    Rectangle {
                        id: header
                        width: parent.width
                        height: 52
                        color: Theme.surfaceMuted
                        radius: Theme.radius
                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: 0
                            CheckBox {
                                objectName: "bulkHeaderCheck"
                                width: 52
                                height: 52
                                tristate: true
                                enabled: dialog.ctl.headerCheckEnabled
                                checkState: dialog.ctl.headerCheckState === 2 ? Qt.Checked
                                          : dialog.ctl.headerCheckState === 1 ? Qt.PartiallyChecked : Qt.Unchecked
                                nextCheckState: function() { return checkState }
                                onClicked: dialog.ctl.toggleAllVisible()
                            }
                            Repeater {
                                model: ["Product", "Category", "Barcode", "Stock", "Qty"]
                                delegate: Label {
                                    required property string modelData
                                    required property int index
                                    width: grid.columnWidth(index)
                                    height: 52
                                    leftPadding: 8
                                    verticalAlignment: Text.AlignVCenter
                                    text: modelData
                                    font.weight: Font.Bold
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }

                    AppText {
                        objectName: "bulkEmpty"
                        anchors.centerIn: parent
                        visible: dialog.ctl.rows.count === 0
                        text: "No matching products"
                        color: Theme.textSecondary
                    }

                    ListView {
                        id: list
                        objectName: "bulkList"
                        anchors.top: header.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        clip: true
                        cacheBuffer: 280
                        model: dialog.ctl.rows
                        delegate: Rectangle {
                            id: rowItem
                            required property var model
                            required property int index
                            objectName: "bulk-product-row-" + model.id
                            width: list.width
                            height: 56
                            color: index % 2 === 0 ? Theme.surface : Theme.surfaceMuted
                            readonly property bool editable: dialog.ctl.editing && model.hasId === true
                            Row {
                                anchors.fill: parent
                                CheckBox {
                                    objectName: "bulk-check-" + rowItem.model.id
                                    width: 52
                                    height: 56
                                    enabled: rowItem.model.selectable
                                    checked: rowItem.model.selected
                                    onClicked: {
                                        dialog.ctl.toggle(rowItem.model.id, checked)
                                        checked = Qt.binding(() => rowItem.model.selected)
                                    }
                                }
                                // Product
                                Item {
                                    width: grid.columnWidth(0)
                                    height: 56
                                    CellText { visible: !rowItem.editable; text: rowItem.model.name }
                                    Loader {
                                        anchors.fill: parent
                                        anchors.margins: 6
                                        active: rowItem.editable
                                        sourceComponent: InlineEditCell {
                                            objectName: "bulk-name-" + rowItem.model.id
                                            controller: dialog.ctl
                                            focusSink: editSwitch
                                            value: rowItem.model.name
                                            onCommitted: (text) => dialog.ctl.saveName(rowItem.model.id, text)
                                        }
                                    }
                                }
                                // Category
                                Item {
                                    width: grid.columnWidth(1)
                                    height: 56
                                    readonly property bool asEditor: rowItem.editable && dialog.ctl.categoryOptions.length > 1
                                    CellText { visible: !parent.asEditor; text: rowItem.model.categoryName }
                                    Loader {
                                        anchors.fill: parent
                                        anchors.margins: 6
                                        active: parent.asEditor
                                        sourceComponent: AppComboBox {
                                            id: rowCategory
                                            objectName: "bulk-category-" + rowItem.model.id
                                            flat: true
                                            model: dialog.ctl.categoryOptions.slice(1)
                                            textRole: "name"
                                            valueRole: "id"
                                            currentIndex: indexOfValue(rowItem.model.categoryId)
                                            displayText: rowItem.model.knownCategory ? rowItem.model.categoryName : "Uncategorized"
                                            onActivated: (index) => dialog.ctl.saveCategory(rowItem.model.id, valueAt(index))
                                            delegate: ItemDelegate {
                                                required property var modelData
                                                objectName: "bulk-category-" + rowItem.model.id + "-" + modelData.name
                                                width: ListView.view ? ListView.view.width : implicitWidth
                                                height: Theme.touchTarget
                                                text: Helpers.plainLabel(modelData.name)
                                            }
                                        }
                                    }
                                }
                                // Barcode
                                Item {
                                    width: grid.columnWidth(2)
                                    height: 56
                                    CellText {
                                        visible: !rowItem.editable
                                        text: rowItem.model.barcodeText
                                        color: rowItem.model.barcodeText === rowItem.model.barcode ? Theme.textPrimary : Theme.textSecondary
                                    }
                                    Loader {
                                        anchors.fill: parent
                                        anchors.margins: 6
                                        active: rowItem.editable
                                        sourceComponent: InlineEditCell {
                                            objectName: "bulk-barcode-" + rowItem.model.id
                                            controller: dialog.ctl
                                            focusSink: editSwitch
                                            value: rowItem.model.barcode
                                            placeholderText: "No barcode"
                                            color: rowItem.model.selectable ? Theme.textPrimary : Theme.danger
                                            onCommitted: (text) => dialog.ctl.saveBarcode(rowItem.model.id, text)
                                        }
                                    }
                                }
                                // Stock
                                Item {
                                    width: grid.columnWidth(3)
                                    height: 56
                                    CellText { objectName: "bulk-stock-" + rowItem.model.id; text: rowItem.model.stockLabel }
                                }
                                // Qty
                                Item {
                                    width: grid.columnWidth(4)
                                    height: 56
                                    CellText {
                                        visible: !(rowItem.editable && rowItem.model.tracks)
                                        objectName: "bulk-qty-text-" + rowItem.model.id
                                        text: rowItem.model.tracks ? String(rowItem.model.quantity) : "\u2014"
                                    }
                                    GlossyButton {
                                        objectName: "bulk-qty-" + rowItem.model.id
                                        visible: rowItem.editable && rowItem.model.tracks
                                        anchors.verticalCenter: parent.verticalCenter
                                        variant: "ghost"
                                        backgroundColor: Theme.surface
                                        foregroundColor: Theme.brand
                                        nominalHeight: Theme.touchTarget
                                        label: rowItem.model.quantity + "  \u270E"
                                        onTriggered: dialog.ctl.adjustStock(rowItem.model.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- bottom bar ----
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            AppText { objectName: "bulkSelectionCount"; text: dialog.ctl.selectionCount + " selected"; font.weight: Font.DemiBold }
            CancelButton {
                objectName: "bulkClearSelection"
                visible: dialog.ctl.selectionCount > 0
                enabled: !dialog.ctl.busy
                label: "Clear selection"
                onTriggered: dialog.ctl.clearSelection()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "bulk-delete"
                visible: dialog.ctl.canDelete
                enabled: dialog.ctl.actionsEnabled
                text: (dialog.ctl.deleting ? "\u231B " : "\u2716 ") + "Delete"
                palette.buttonText: Theme.danger
                onClicked: dialog.ctl.deleteSelected()
            }
            Button {
                id: trackingButton
                objectName: "bulk-stock-tracking"
                visible: dialog.ctl.editing
                enabled: dialog.ctl.actionsEnabled
                text: (dialog.ctl.changingTracking ? "\u231B " : "\u25A4 ") + "Stock tracking"
                ToolTip.visible: hovered
                ToolTip.text: "Change stock tracking for selected products"
                onClicked: trackingMenu.open()
                AppMenu {
                    id: trackingMenu
                    onAboutToShow: parent.ToolTip.hide()  // the opener's tip would stay, or open after its delay, over the menu
                    y: -implicitHeight
                    MenuItem { objectName: "bulkTracking-inherit"; height: Theme.touchTarget; text: "Use license default"; onTriggered: dialog.ctl.setStockTracking("inherit") }
                    MenuItem { objectName: "bulkTracking-track"; height: Theme.touchTarget; text: "Always track stock"; onTriggered: dialog.ctl.setStockTracking("track") }
                    MenuItem { objectName: "bulkTracking-ignore"; height: Theme.touchTarget; text: "Ignore stock"; onTriggered: dialog.ctl.setStockTracking("ignore") }
                }
            }
            GlossyButton {
                objectName: "bulkGenerateBarcode"
                label: "Generate Barcode"
                iconText: "\u2551"
                nominalHeight: Theme.touchTarget
                enabled: dialog.ctl.actionsEnabled
                loading: dialog.ctl.exporting
                onTriggered: dialog.ctl.exportLabels()
            }
        }
    }

    component CellText: Label {
        anchors.fill: parent
        leftPadding: 8
        rightPadding: 8
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Theme.fontBody
    }

    // A borderless field that saves when it loses the focus or on Enter; Escape
    // puts the old text back. A save that failed puts the old text back too.
    component InlineEditCell: TextField {
        id: cell
        property string value: ""
        property bool saving: false
        property var controller: null
        property Item focusSink: null
        signal committed(string text)
        text: value
        readOnly: saving
        selectByMouse: true
        hoverEnabled: true
        rightPadding: saving ? 28 : 8
        leftPadding: 8
        background: Rectangle {
            radius: 6
            color: cell.hovered && !cell.activeFocus ? Theme.surfaceMuted : "transparent"
            border.width: cell.activeFocus ? 1.2 : 0
            border.color: Theme.brand
        }
        onValueChanged: if (!activeFocus) text = value
        function commit() {
            if (saving) return
            const typed = text.trim()
            if (typed === value) {
                text = value
                return
            }
            saving = true
            committed(typed)
        }
        onAccepted: commit()
        onActiveFocusChanged: if (!activeFocus) commit()
        // Escape belongs to the cell while it is being edited, not to the dialog around it.
        Keys.onShortcutOverride: (event) => { if (event.key === Qt.Key_Escape) event.accepted = true }
        Keys.onEscapePressed: (event) => {
            text = value
            focus = false
            if (focusSink) focusSink.forceActiveFocus()
            event.accepted = true
        }
        BusyIndicator { visible: cell.saving; running: visible; width: 20; height: 20; anchors.right: parent.right; anchors.rightMargin: 4; anchors.verticalCenter: parent.verticalCenter }
        Connections {
            target: cell.controller
            function onCellSaved(key, ok) {
                if (key !== cell.objectName) return
                cell.saving = false
                if (!ok) cell.text = cell.value
            }
        }
    }
}
