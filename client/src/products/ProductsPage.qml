import QtQuick
import QtQml
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The Products page: the categories column on the left; on the right the
// header, the toolbar (search, filter chips, sort, list or grid) and the
// products of the chosen category as a list (with in-place price, on-billing
// switch and selection) or a grid of cards. State and words live in
// ProductsPageController.
Item {
    id: page
    objectName: "productsPage"
    property var mainWindow: null
    property alias controller: ctl

    ProductsPageController { id: ctl; services: Services }
    ProductsPageDialogs { id: pageDialogs; services: Services; page: ctl }
    Component.onCompleted: ctl.start()

    // "/" finds, "n" adds: not while a dialog is open, and not while typing
    // (a focused field takes its own characters before a shortcut sees them).
    Shortcut { sequence: "/"; enabled: Ui.dialogCount === 0; onActivated: search.forceActiveFocus() }
    Shortcut { sequences: ["N", "Shift+N"]; enabled: Ui.dialogCount === 0 && ctl.canCreate; onActivated: ctl.openNewProduct() }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // ---- categories column ----
        Rectangle {
            Layout.preferredWidth: 280
            Layout.fillHeight: true
            color: Theme.surface
            border.color: Theme.divider
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.spacingMd
                spacing: Theme.spacingSm
                TitleText { text: "Categories"; Layout.leftMargin: Theme.spacingXs }
                ListView {
                    id: categoryList
                    objectName: "categoryList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 2
                    model: ctl.categories
                    header: CategoryEntry {
                        width: categoryList.width
                        objectName: "categoryAll"
                        name: "All " + ctl.nouns
                        count: ctl.allCount
                        selected: ctl.selectedCategoryId === ""
                        isAll: true
                        onTapped: ctl.selectCategory("")
                    }
                    delegate: CategoryEntry {
                        required property var model
                        width: categoryList.width
                        objectName: "category-" + model.name
                        name: model.name
                        count: model.count
                        imageUrl: model.imageUrl
                        initials: model.initials
                        tintBackground: model.tintBackground
                        tintForeground: model.tintForeground
                        selected: model.selected
                        editable: ctl.canEditCategories
                        onTapped: ctl.selectCategory(model.id)
                        onEditRequested: ctl.editCategory(model.id)
                    }
                }
                // Offered only to a role that may add one: the server refuses the others.
                GlossyButton {
                    objectName: "addCategoryButton"
                    visible: ctl.canEditCategories
                    Layout.fillWidth: true
                    nominalHeight: 52
                    iconText: "+"
                    label: "Add New Category"
                    onTriggered: ctl.addCategory()
                }
            }
        }

        // ---- main area ----
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: Theme.spacingLg
            spacing: Theme.spacingMd

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMd
                TitleText { objectName: "productsTitle"; text: ctl.title; size: Theme.fontTitleLarge; elide: Text.ElideRight; Layout.maximumWidth: 360 }
                AppText { objectName: "productsShown"; text: ctl.shownText; color: Theme.textSecondary }
                Item { Layout.fillWidth: true }
                // Outlined actions: pressable ones drawn in the text colour on white, an
                // unavailable one in the theme's disabled grey.
                GlossyButton {
                    objectName: "bulkActionsButton"
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.textPrimary
                    nominalHeight: Theme.touchTarget
                    iconText: "\u2611"
                    label: "Bulk actions"
                    onTriggered: pageDialogs.openBulkActions()
                }
                GlossyButton {
                    objectName: "importProductsButton"
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.textPrimary
                    nominalHeight: Theme.touchTarget
                    enabled: ctl.canImport
                    iconText: "\u2912"
                    label: "Import"
                    onTriggered: pageDialogs.openImport()
                }
                GlossyButton {
                    objectName: "newProductButton"
                    nominalHeight: Theme.touchTarget
                    enabled: ctl.canCreate
                    iconText: ctl.canCreate ? "+" : ""
                    label: ctl.canCreate ? "New " + ctl.noun : ctl.nouns + " locked"
                    trailingIconText: ctl.canCreate ? "N" : ""
                    onTriggered: ctl.openNewProduct()
                }
            }

            // ---- toolbar ----
            // One row (search, chips, sort, view) where it fits; narrower, the chips take
            // a row of their own under the others, so that no control lies out of sight.
            GridLayout {
                id: toolbar
                objectName: "productsToolbar"
                readonly property bool oneRow: width >= (ctl.eatery ? 860 : 1010)
                Layout.fillWidth: true
                clip: true  // the sort box's shadow stays off the header's buttons
                rowSpacing: Theme.spacingSm
                columnSpacing: Theme.spacingSm
                AppTextField {
                    id: search
                    objectName: "productsSearch"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    Layout.preferredWidth: 200
                    placeholderText: "Search name or scan barcode"
                    leftPadding: 38
                    rightPadding: 38
                    text: ctl.searchText
                    onTextEdited: ctl.searchText = text
                    Label { text: "\u2315"; color: Theme.textMuted; font.pixelSize: Theme.fontLead; anchors.left: parent.left; anchors.leftMargin: 14; anchors.verticalCenter: parent.verticalCenter }
                    Rectangle {
                        anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter
                        width: 22; height: 22; radius: 5; color: Theme.surface; border.color: Theme.border
                        Label { anchors.centerIn: parent; text: "/"; color: Theme.textMuted; font.pixelSize: Theme.fontCaption }
                    }
                }
                Row {
                    objectName: "productsFilterChips"
                    Layout.row: toolbar.oneRow ? 0 : 1
                    Layout.column: toolbar.oneRow ? 1 : 0
                    Layout.columnSpan: toolbar.oneRow ? 1 : 3
                    spacing: Theme.spacingSm
                    Repeater {
                        // One chip per key, kept while the page reloads: a new list of chips at
                        // every reload took a press landing in the frame after it away from its chip.
                        model: ctl.filterChipKeys
                        delegate: AbstractButton {
                            id: chip
                            required property int index
                            readonly property var modelData: ctl.filterChips[index]
                            objectName: "filterChip-" + modelData.key
                            height: 44
                            width: chipRow.implicitWidth + 20
                            onClicked: ctl.filter = modelData.value
                            background: Rectangle {
                                radius: 22
                                color: chip.modelData.selected ? Theme.chipSelected : Theme.surface
                                border.color: chip.modelData.selected ? Theme.chipSelected : Theme.border
                            }
                            contentItem: Item {
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    Label { text: chip.modelData.label; color: chip.modelData.selected ? Theme.onBrand : Theme.textPrimary; font.pixelSize: Theme.fontLabel; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        // Not until the chip's products are counted (the first screenful counts only "All").
                                        visible: chip.modelData.counted
                                        readonly property bool amber: !chip.modelData.selected && chip.modelData.key !== "all" && chip.modelData.count > 0
                                        width: Math.max(22, countLabel.implicitWidth + 10); height: 22; radius: 11
                                        color: amber ? Theme.warningFill : (chip.modelData.selected ? Theme.onBrandMuted : Theme.neutralFill)
                                        Label { id: countLabel; objectName: "filterCount-" + chip.modelData.key; anchors.centerIn: parent; text: chip.modelData.count; font.pixelSize: Theme.fontCaption; color: parent.amber ? Theme.warningText : Theme.textPrimary }
                                    }
                                }
                            }
                        }
                    }
                }
                AppComboBox {
                    id: sortBox
                    objectName: "productsSort"
                    Layout.row: 0
                    Layout.column: toolbar.oneRow ? 2 : 1
                    Layout.preferredWidth: 160
                    Layout.preferredHeight: 44
                    model: ctl.sortLabels
                    currentIndex: ctl.sort
                    onActivated: (index) => ctl.sort = index
                    delegate: ItemDelegate {
                        required property int index
                        required property string modelData
                        objectName: "sortOption-" + index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        height: Theme.touchTarget
                        text: modelData
                    }
                }
                Rectangle {
                    Layout.row: 0
                    Layout.column: toolbar.oneRow ? 3 : 2
                    Layout.preferredWidth: 100
                    Layout.preferredHeight: 50
                    radius: Theme.radius
                    color: Theme.neutralFill
                    Row {
                        anchors.centerIn: parent
                        spacing: 2
                        Repeater {
                            model: [{ grid: false, name: "viewList", glyph: "\u2630", tip: "List" }, { grid: true, name: "viewGrid", glyph: "\u25A6", tip: "Grid" }]
                            delegate: AbstractButton {
                                id: seg
                                required property var modelData
                                objectName: modelData.name
                                width: 46; height: 44
                                ToolTip.visible: hovered
                                ToolTip.text: modelData.tip
                                onClicked: ctl.gridView = modelData.grid
                                background: Rectangle { radius: Theme.radiusControl; color: ctl.gridView === seg.modelData.grid ? Theme.surface : "transparent" }
                                contentItem: Label { text: seg.modelData.glyph; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font.pixelSize: Theme.fontLead; color: Theme.textPrimary }
                            }
                        }
                    }
                }
            }

            // ---- content ----
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                BusyIndicator { anchors.centerIn: parent; running: ctl.loading && ctl.rows.count === 0 && ctl.errorText === ""; visible: running }

                ColumnLayout {
                    objectName: "productsError"
                    anchors.centerIn: parent
                    visible: ctl.errorText !== "" && ctl.rows.count === 0
                    spacing: Theme.spacingMd
                    AppText { text: ctl.errorText; color: Theme.danger; Layout.alignment: Qt.AlignHCenter }
                    GlossyButton { objectName: "productsRetry"; label: "Try again"; nominalHeight: Theme.touchTarget; Layout.alignment: Qt.AlignHCenter; onTriggered: ctl.retry() }
                }

                ColumnLayout {
                    objectName: "productsEmpty"
                    anchors.centerIn: parent
                    visible: !ctl.loading && ctl.loadedOnce && ctl.errorText === "" && ctl.rows.count === 0
                    spacing: Theme.spacingSm
                    Label { text: ctl.emptyText.indexOf("match") >= 0 ? "\u2300" : "\u25A1"; font.pixelSize: 40; color: Theme.textMuted; Layout.alignment: Qt.AlignHCenter }
                    AppText { objectName: "productsEmptyText"; text: ctl.emptyText; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
                }

                ProductsTable {
                    id: table
                    anchors.fill: parent
                    visible: !ctl.gridView && ctl.rows.count > 0
                    controller: ctl
                }

                GridView {
                    id: grid
                    objectName: "productsGrid"
                    anchors.fill: parent
                    visible: ctl.gridView && ctl.rows.count > 0
                    clip: true
                    readonly property int columns: Math.max(2, Math.min(8, Math.floor(width / 200)))
                    cellWidth: Math.floor(width / columns)
                    cellHeight: Math.round((cellWidth - 14) * 0.75) + (ctl.eatery ? 84 : 122)
                    model: ctl.gridView ? ctl.rows : null
                    footer: Item { width: 1; height: 24 }
                    ScrollBar.vertical: ScrollBar { objectName: "productsGridScrollBar"; policy: ScrollBar.AlwaysOn; minimumSize: 0.06 }
                    delegate: Item {
                        required property var model
                        width: grid.cellWidth
                        height: grid.cellHeight
                        ProductGridCard {
                            anchors.fill: parent
                            anchors.rightMargin: 14
                            anchors.bottomMargin: 14
                            row: parent.model
                            showStock: !ctl.eatery
                            onTapped: ctl.openProduct(parent.model.id)
                        }
                    }
                }

                // ---- selection bar ----
                Rectangle {
                    id: bar
                    objectName: "selectionBar"
                    readonly property bool shown: !ctl.gridView && ctl.selectionCount > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: shown ? 40 : 40 - height * 0.4
                    Behavior on anchors.bottomMargin { NumberAnimation { duration: 200 } }
                    opacity: shown ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    visible: opacity > 0
                    width: barRow.implicitWidth + 32
                    height: 64
                    radius: 32
                    color: Theme.toastDark
                    RowLayout {
                        id: barRow
                        anchors.centerIn: parent
                        spacing: Theme.spacingSm
                        Label { objectName: "selectionCount"; text: ctl.selectionCount + " selected"; color: Theme.onBrand; font.weight: Font.DemiBold; font.pixelSize: Theme.fontBody }
                        BusyIndicator { running: ctl.busy; visible: running; Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
                        BarButton { objectName: "bulkShow"; visible: ctl.someHidden; label: "Show on billing"; enabled: ctl.canUpdate && !ctl.busy; onClicked: ctl.bulkSetOnBilling(true) }
                        BarButton { objectName: "bulkHide"; visible: ctl.someShown; label: "Hide"; enabled: ctl.canUpdate && !ctl.busy; onClicked: ctl.bulkSetOnBilling(false) }
                        BarButton {
                            id: moveButton
                            objectName: "bulkMove"
                            label: "Move to\u2026"
                            enabled: ctl.canUpdate && !ctl.busy && ctl.categories.count > 0
                            onClicked: { moveMenu.targets = ctl.moveTargets(); moveMenu.open() }
                            AppMenu {
                                id: moveMenu
                                objectName: "moveMenu"
                                property var targets: []
                                y: -height
                                Instantiator {
                                    model: moveMenu.targets
                                    delegate: MenuItem {
                                        required property var modelData
                                        objectName: "moveTo-" + modelData.name
                                        height: 48
                                        text: Helpers.plainLabel(modelData.name)
                                        onTriggered: ctl.bulkMove(modelData.id)
                                    }
                                    onObjectAdded: (index, object) => moveMenu.insertItem(index, object)
                                    onObjectRemoved: (index, object) => moveMenu.removeItem(object)
                                }
                            }
                        }
                        BarButton { objectName: "bulkDelete"; label: "Delete"; danger: true; enabled: ctl.canDelete && !ctl.busy; onClicked: ctl.bulkDelete() }
                        BarButton { objectName: "clearSelection"; label: "\u2715"; ToolTip.visible: hovered; ToolTip.text: "Clear selection"; onClicked: ctl.clearSelection() }
                    }
                }
            }
        }
    }

    component BarButton: AbstractButton {
        id: bb
        property string label: ""
        property bool danger: false
        implicitHeight: 44
        implicitWidth: Math.max(44, bbLabel.implicitWidth + 24)
        opacity: enabled ? 1 : 0.45
        hoverEnabled: true
        background: Rectangle { radius: 22; color: bb.danger ? Theme.dangerFill : (bb.hovered ? Theme.onDarkHover : "transparent") }
        contentItem: Label { id: bbLabel; text: bb.label; color: bb.danger ? Theme.danger : Theme.onBrand; font.pixelSize: Theme.fontBody; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
    }

    component CategoryEntry: AbstractButton {
        id: entry
        property string name: ""
        property var count: 0
        property string imageUrl: ""
        property string initials: ""
        property color tintBackground: Theme.neutralFill
        property color tintForeground: Theme.textPrimary
        property bool selected: false
        property bool isAll: false
        property bool editable: false
        signal tapped()
        signal editRequested()
        implicitHeight: 54
        hoverEnabled: true
        onClicked: tapped()
        onPressAndHold: if (editable) editRequested()
        background: Rectangle { radius: Theme.radius; color: entry.selected ? Theme.brandTint : (entry.hovered ? Theme.surfaceMuted : "transparent") }
        contentItem: RowLayout {
            spacing: Theme.spacingSm
            Rectangle {
                Layout.preferredWidth: 38; Layout.preferredHeight: 38; radius: 10
                color: entry.isAll ? (entry.selected ? Theme.surface : Theme.neutralFill) : entry.tintBackground
                clip: true
                Label { anchors.centerIn: parent; visible: !pic.visible; text: entry.isAll ? "\u25A6" : entry.initials; font.weight: Font.Bold; color: entry.isAll ? Theme.textSecondary : entry.tintForeground }
                Image { id: pic; anchors.fill: parent; source: entry.imageUrl; visible: status === Image.Ready; fillMode: Image.PreserveAspectCrop; asynchronous: true; sourceSize.width: 76 }
            }
            Label { text: entry.name; elide: Text.ElideRight; Layout.fillWidth: true; font.pixelSize: Theme.fontBody; font.weight: entry.selected ? Font.Bold : Font.Normal; color: entry.selected ? Theme.brand : Theme.textPrimary }
            Label { objectName: entry.objectName + "-count"; text: entry.count; font.pixelSize: Theme.fontLabel; color: Theme.textSecondary }
            // The category's edit control (a long press on the entry does the same).
            AbstractButton {
                id: editButton
                objectName: "editCategory-" + entry.name
                visible: !entry.isAll && entry.editable
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: Theme.toolTipDelayMs
                ToolTip.text: "Edit category"
                Accessible.name: "Edit " + entry.name
                onClicked: entry.editRequested()
                background: Rectangle { radius: 8; color: editButton.hovered ? Theme.neutralFill : "transparent"; border.color: editButton.visualFocus ? Theme.brand : "transparent" }
                contentItem: Label { text: "\u270E"; font.pixelSize: Theme.fontLead; color: editButton.hovered || entry.selected ? Theme.brand : Theme.textSecondary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            }
        }
    }
}
