import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The product editor: Basics (photo, name, category, price card, stock,
// billing), Sizes & options, Add-ons; the footer tells whether anything is
// unsaved. Escape asks before dropping edits; Ctrl+S saves.
DialogFrame {
    id: dialog
    objectName: "productEditorDialog"
    property var controller: null
    readonly property var ctl: controller
    readonly property real windowWidth: parent ? parent.width : 1024
    readonly property real windowHeight: parent ? parent.height : 700
    width: windowWidth >= 680 ? Math.max(640, Math.min(900, windowWidth * 0.55)) : windowWidth - 32
    height: windowHeight * 0.92
    padding: 0
    closePolicy: Popup.NoAutoClose
    Connections { target: dialog.ctl; function onCloseRequested() { dialog.finish(true) } }
    // Keys act only while the editor is the topmost dialog.
    readonly property bool topmost: Ui.dialogCount > 0 && Ui.dialogCount === stackDepth
    property int stackDepth: 0
    Component.onCompleted: {
        stackDepth = Ui.dialogCount
        if (filled) Qt.callLater(focusOpeningField)
    }
    Shortcut { sequences: [StandardKey.Cancel]; enabled: dialog.topmost; onActivated: dialog.ctl.close() }
    Shortcut { sequences: ["Ctrl+S", "Meta+S"]; enabled: dialog.topmost; onActivated: dialog.ctl.save() }
    // Opened for one field ("Update stock", "Add barcode"): once the form is filled,
    // that field takes the keyboard focus, and the form brings it into sight.
    readonly property bool filled: ctl.ready
    onFilledChanged: if (filled) Qt.callLater(focusOpeningField)
    function focusOpeningField() {
        const field = ctl.openAt === "stock" ? stockNowField : ctl.openAt === "barcode" ? priceCard.barcodeField : null
        if (field && field.visible && field.enabled) field.forceActiveFocus(Qt.OtherFocusReason)
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingLg
            Layout.bottomMargin: Theme.spacingSm
            TitleText { objectName: "editorTitle"; text: dialog.ctl.ready ? dialog.ctl.name || "Edit product" : "Edit product"; elide: Text.ElideRight; Layout.fillWidth: true }
            GlossyButton { objectName: "editorClose"; variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary; label: "\u2715"; nominalHeight: Theme.touchTarget; onTriggered: dialog.ctl.close() }
        }
        // ---- tabs ----
        Row {
            Layout.leftMargin: Theme.spacingLg
            spacing: Theme.spacingMd
            Repeater {
                model: [{ name: "Basics", glyph: "\u25A4" }, { name: "Sizes & options", glyph: "\u2699" }, { name: "Add-ons", glyph: "+" }]
                delegate: AbstractButton {
                    id: tabButton
                    required property var modelData
                    required property int index
                    readonly property bool current: dialog.ctl.tab === index
                    objectName: "editorTab-" + index
                    height: 48
                    width: tabRow.implicitWidth + 16
                    onClicked: dialog.ctl.tab = index
                    background: Item {
                        Rectangle { visible: tabButton.current; anchors.bottom: parent.bottom; width: parent.width; height: 3; color: Theme.brand }
                    }
                    contentItem: Item {
                        Row {
                            id: tabRow
                            anchors.centerIn: parent
                            spacing: 6
                            Label { text: tabButton.modelData.glyph + "  " + tabButton.modelData.name; color: tabButton.current ? Theme.brand : Theme.textSecondary; font.weight: tabButton.current ? Font.Bold : Font.Normal; font.pixelSize: Theme.fontBody }
                            Rectangle {
                                visible: tabButton.index === 2 && dialog.ctl.addonCount > 0
                                width: 22; height: 20; radius: 10; color: Theme.brandTint
                                Label { objectName: "addonBadge"; anchors.centerIn: parent; text: dialog.ctl.addonCount; font.pixelSize: Theme.fontCaption; color: Theme.brand }
                            }
                        }
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator { anchors.centerIn: parent; running: !dialog.ctl.ready && dialog.ctl.loadError === ""; visible: running }
            AppText { objectName: "editorLoadError"; anchors.centerIn: parent; visible: dialog.ctl.loadError !== ""; text: dialog.ctl.loadError; color: Theme.danger }
            StackLayout {
                anchors.fill: parent
                visible: dialog.ctl.ready
                currentIndex: dialog.ctl.tab

                // ---- Basics ----
                FormScrollView {
                    id: basics
                    objectName: "editorBasics"
                    spacing: Theme.spacingMd
                    Item { implicitHeight: Theme.spacingXs }
                    EditCard {
                        ProductIdentityFields { Layout.fillWidth: true; form: dialog.ctl; editable: dialog.ctl.canEdit; nameHint: "e.g. French Fries" }
                    }
                    PriceCard { id: priceCard; ctl: dialog.ctl }
                    EditCard {
                        ToggleRow {
                            title: "Track stock"
                            subtitle: dialog.ctl.trackStock ? "On: stock goes down with each sale, with low-stock warnings."
                                    : dialog.ctl.eatery ? "Off: sells without limit. Good for made-to-order dishes." : "Off: sells without limit."
                            switchName: "trackStockSwitch"
                            checked: dialog.ctl.trackStock
                            enabled: dialog.ctl.canEdit
                            onToggled: (on) => dialog.ctl.trackStock = on
                        }
                        RowLayout {
                            visible: dialog.ctl.trackStock
                            Layout.fillWidth: true
                            spacing: Theme.spacingMd
                            ColumnLayout {
                                Layout.fillWidth: true
                                AppText { text: "In stock now"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                                AppTextField {
                                    id: stockNowField
                                    objectName: "stockNow"
                                    Layout.fillWidth: true
                                    placeholderText: "0"
                                    enabled: dialog.ctl.canEdit
                                    validator: RegularExpressionValidator { regularExpression: /^-?\d*$/ }
                                    text: dialog.ctl.stockText
                                    onTextEdited: dialog.ctl.stockText = text
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                AppText { text: "Warn when below"; size: Theme.fontLabel; font.weight: Font.DemiBold }
                                AppTextField {
                                    objectName: "warnBelow"
                                    Layout.fillWidth: true
                                    placeholderText: "Off"
                                    enabled: dialog.ctl.canEdit
                                    validator: RegularExpressionValidator { regularExpression: /^\d*$/ }
                                    text: dialog.ctl.minStockText
                                    onTextEdited: dialog.ctl.minStockText = text
                                }
                            }
                        }
                        AppText { visible: text !== ""; text: dialog.ctl.stockError; color: Theme.danger; size: Theme.fontLabel }
                    }
                    EditCard {
                        ToggleRow {
                            title: "Show on billing"
                            subtitle: "Turn off to hide it for now (sold out, seasonal) without deleting it"
                            switchName: "showOnBillingSwitch"
                            checked: dialog.ctl.showOnBilling
                            enabled: dialog.ctl.canEdit
                            onToggled: (on) => dialog.ctl.showOnBilling = on
                        }
                    }
                    GlossyButton {
                        objectName: "deleteProduct"
                        visible: dialog.ctl.canDelete
                        Layout.leftMargin: Theme.spacingLg
                        Layout.topMargin: 16
                        variant: "outline"
                        backgroundColor: Theme.surface
                        foregroundColor: Theme.danger
                        label: "Delete product"
                        nominalHeight: Theme.touchTarget
                        onTriggered: dialog.ctl.deleteProduct()
                    }
                    Item { implicitHeight: Theme.spacingLg }
                }

                // ---- Sizes & options ----
                FormScrollView {
                    objectName: "editorSizes"
                    spacing: Theme.spacingMd
                    Item { implicitHeight: Theme.spacingXs }
                    EditCard {
                        RowLayout {
                            Layout.fillWidth: true
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                AppText { text: "Sizes & options"; font.weight: Font.Bold }
                                AppText { text: "Each size or flavour gets its own price"; color: Theme.textSecondary; size: Theme.fontLabel }
                            }
                            Rectangle {
                                Layout.preferredWidth: segs.implicitWidth + 6
                                Layout.preferredHeight: 50
                                radius: Theme.radius
                                color: Theme.neutralFill
                                Row {
                                    id: segs
                                    anchors.centerIn: parent
                                    spacing: 2
                                    Seg { objectName: "modeOnePrice"; label: "One price"; selected: !dialog.ctl.sizesMode; onClicked: dialog.ctl.useOnePrice() }
                                    Seg { objectName: "modeSizes"; label: "Sizes"; selected: dialog.ctl.sizesMode; onClicked: dialog.ctl.switchToSizes() }
                                }
                            }
                        }
                        // One price
                        ColumnLayout {
                            visible: !dialog.ctl.sizesMode
                            Layout.fillWidth: true
                            Layout.topMargin: Theme.spacingMd
                            spacing: Theme.spacingSm
                            Label { text: "\u2699"; font.pixelSize: 36; color: Theme.textMuted; Layout.alignment: Qt.AlignHCenter }
                            AppText { objectName: "onePriceTitle"; text: dialog.ctl.onePriceTitle; font.weight: Font.Bold; Layout.alignment: Qt.AlignHCenter }
                            AppText { text: "Only add sizes if they cost different amounts."; color: Theme.textSecondary; Layout.alignment: Qt.AlignHCenter }
                            Flow {
                                Layout.fillWidth: true
                                spacing: Theme.spacingSm
                                Repeater {
                                    model: [["Small", "Medium", "Large"], ["Regular", "Large"], ["Half", "Full"], ["Single", "Double"]]
                                    delegate: GlossyButton {
                                        required property var modelData
                                        required property int index
                                        objectName: "preset-" + index
                                        variant: "outline"
                                        backgroundColor: Theme.surface
                                        foregroundColor: Theme.textPrimary
                                        nominalHeight: Theme.touchTarget
                                        enabled: dialog.ctl.canEdit
                                        label: modelData.join(" \u00B7 ")
                                        onTriggered: dialog.ctl.applyPreset(modelData)
                                    }
                                }
                            }
                            GlossyButton { objectName: "customSizes"; label: "+ Custom sizes"; nominalHeight: Theme.touchTarget; enabled: dialog.ctl.canEdit; Layout.alignment: Qt.AlignHCenter; onTriggered: dialog.ctl.addOwnSizes() }
                        }
                        // Sizes
                        ColumnLayout {
                            visible: dialog.ctl.sizesMode
                            Layout.fillWidth: true
                            Layout.topMargin: Theme.spacingMd
                            spacing: Theme.spacingSm
                            RowLayout {
                                Layout.fillWidth: true
                                AppText { text: "Size"; size: Theme.fontLabel; color: Theme.textSecondary; Layout.fillWidth: true; Layout.preferredWidth: 4 }
                                AppText { text: "Price"; size: Theme.fontLabel; color: Theme.textSecondary; Layout.fillWidth: true; Layout.preferredWidth: 3 }
                                AppText { text: "Cost"; size: Theme.fontLabel; color: Theme.textSecondary; Layout.fillWidth: true; Layout.preferredWidth: 3 }
                                Item { Layout.preferredWidth: 44 }
                            }
                            Repeater {
                                model: dialog.ctl.sizes
                                delegate: RowLayout {
                                    id: sizeRow
                                    required property var model
                                    required property int index
                                    Layout.fillWidth: true
                                    spacing: Theme.spacingSm
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 4
                                        spacing: 2
                                        AppTextField {
                                            objectName: "sizeName-" + sizeRow.index
                                            Layout.fillWidth: true
                                            placeholderText: "e.g. Large"
                                            font.weight: Font.DemiBold
                                            enabled: dialog.ctl.canEdit
                                            hasError: sizeRow.model.nameError !== ""
                                            rightPadding: sizeDefault.width + 20
                                            text: sizeRow.model.name
                                            onTextEdited: dialog.ctl.setSizeField(sizeRow.model.id, "name", text)
                                            Item {
                                                id: sizeDefault
                                                anchors.right: parent.right
                                                anchors.rightMargin: 6
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: sizeRow.model.isDefault ? badge.width : setDefault.width
                                                height: 44
                                                Rectangle {
                                                    id: badge
                                                    visible: sizeRow.model.isDefault
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    width: badgeText.implicitWidth + 12; height: 22; radius: 6; color: Theme.brandTint
                                                    Label { id: badgeText; anchors.centerIn: parent; text: "Default"; font.pixelSize: Theme.fontCaption; color: Theme.brand }
                                                    ToolTip.text: "Picked first when billing"
                                                }
                                                AbstractButton {
                                                    id: setDefault
                                                    objectName: "sizeSetDefault-" + sizeRow.index
                                                    visible: !sizeRow.model.isDefault
                                                    enabled: dialog.ctl.canEdit
                                                    width: setDefaultText.implicitWidth + 12
                                                    height: 44
                                                    onClicked: dialog.ctl.setDefaultSize(sizeRow.model.id)
                                                    contentItem: Label { id: setDefaultText; text: "Set default"; font.pixelSize: Theme.fontCaption; color: Theme.brand; verticalAlignment: Text.AlignVCenter }
                                                    background: Item {}
                                                }
                                            }
                                        }
                                        AppText { visible: text !== ""; text: sizeRow.model.nameError; color: Theme.danger; size: Theme.fontCaption }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 3
                                        spacing: 2
                                        AppTextField {
                                            objectName: "sizePrice-" + sizeRow.index
                                            Layout.fillWidth: true
                                            placeholderText: "0.00"
                                            font.weight: Font.Bold
                                            enabled: dialog.ctl.canEdit
                                            hasError: sizeRow.model.priceError !== ""
                                            validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
                                            text: sizeRow.model.price
                                            onTextEdited: dialog.ctl.setSizeField(sizeRow.model.id, "price", text)
                                        }
                                        AppText { visible: text !== ""; text: sizeRow.model.priceError; color: Theme.danger; size: Theme.fontCaption }
                                    }
                                    AppTextField {
                                        objectName: "sizeCost-" + sizeRow.index
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 3
                                        Layout.alignment: Qt.AlignTop
                                        placeholderText: "Optional"
                                        enabled: dialog.ctl.canEdit
                                        validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
                                        text: sizeRow.model.cost
                                        onTextEdited: dialog.ctl.setSizeField(sizeRow.model.id, "cost", text)
                                    }
                                    Item {
                                        Layout.preferredWidth: 44
                                        Layout.preferredHeight: 44
                                        Layout.alignment: Qt.AlignTop
                                        GlossyButton {
                                            objectName: "sizeRemove-" + sizeRow.index
                                            anchors.fill: parent
                                            visible: !sizeRow.model.isDefault
                                            enabled: dialog.ctl.canEdit
                                            variant: "ghost"
                                            backgroundColor: Theme.surface
                                            foregroundColor: Theme.danger
                                            contentPadding: 4
                                            label: "\u2715"
                                            nominalHeight: 46
                                            ToolTip.visible: hovered
                                            ToolTip.text: "Remove"
                                            onTriggered: dialog.ctl.removeSize(sizeRow.model.id)
                                        }
                                    }
                                }
                            }
                            GlossyButton { objectName: "addSize"; variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand; label: "+ Add size"; nominalHeight: Theme.touchTarget; enabled: dialog.ctl.canEdit; onTriggered: dialog.ctl.addSize() }
                        }
                    }
                    Item { implicitHeight: Theme.spacingLg }
                }

                // ---- Add-ons ----
                FormScrollView {
                    objectName: "editorAddons"
                    spacing: Theme.spacingMd
                    Item { implicitHeight: Theme.spacingXs }
                    EditCard {
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spacingSm
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                AppText { objectName: "addonsHeader"; text: "Add-ons" + (dialog.ctl.addonCount > 0 ? "  " + dialog.ctl.addonCount : ""); font.weight: Font.Bold }
                                AppText { text: "Paid or free extras the cashier taps while billing, like extra cheese"; color: Theme.textSecondary; size: Theme.fontLabel; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            }
                            GlossyButton {
                                objectName: "copyAddonsFrom"
                                variant: "outline"
                                backgroundColor: Theme.surface
                                foregroundColor: Theme.brand
                                iconText: "\u2750"
                                label: "Copy from\u2026"
                                nominalHeight: Theme.touchTarget
                                enabled: dialog.ctl.canEdit
                                onTriggered: copyResult.dialogId = Ui.openDialog("CopyAddonsDialog", { source: dialog.ctl })
                                Connections {
                                    id: copyResult
                                    property int dialogId: -1
                                    target: Ui
                                    function onDialogClosed(id, value) {
                                        if (id !== copyResult.dialogId) return
                                        copyResult.dialogId = -1
                                        if (value !== undefined && value !== null) dialog.ctl.copyAddonsFrom(value)
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: dialog.ctl.addons
                            delegate: RowLayout {
                                id: addonRow
                                required property var model
                                required property int index
                                Layout.fillWidth: true
                                spacing: Theme.spacingSm
                                AppTextField {
                                    objectName: "addonName-" + addonRow.index
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 6
                                    placeholderText: "e.g. Extra cheese"
                                    font.weight: Font.DemiBold
                                    enabled: dialog.ctl.canEdit
                                    text: addonRow.model.name
                                    onTextEdited: dialog.ctl.setAddonField(addonRow.model.id, "name", text)
                                }
                                AppTextField {
                                    objectName: "addonPrice-" + addonRow.index
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 3
                                    placeholderText: "0 = free"
                                    font.weight: Font.Bold
                                    enabled: dialog.ctl.canEdit
                                    validator: RegularExpressionValidator { regularExpression: /^\d*\.?\d{0,2}$/ }
                                    text: addonRow.model.price
                                    onTextEdited: dialog.ctl.setAddonField(addonRow.model.id, "price", text)
                                }
                                GlossyButton {
                                    objectName: "addonRemove-" + addonRow.index
                                    enabled: dialog.ctl.canEdit
                                    variant: "ghost"
                                    backgroundColor: Theme.surface
                                    foregroundColor: Theme.danger
                                    contentPadding: 4
                                    label: "\u2715"
                                    nominalHeight: 46
                                    ToolTip.visible: hovered
                                    ToolTip.text: "Remove"
                                    onTriggered: dialog.ctl.removeAddon(addonRow.model.id)
                                }
                            }
                        }
                        AppText { visible: dialog.ctl.addons.count === 0; text: "No add-ons yet."; color: Theme.textSecondary }
                        Flow {
                            Layout.fillWidth: true
                            spacing: Theme.spacingSm
                            GlossyButton { objectName: "addAddon"; label: "+ Add-on"; nominalHeight: Theme.touchTarget; enabled: dialog.ctl.canEdit; onTriggered: dialog.ctl.addAddon("", 0) }
                            Repeater {
                                model: dialog.ctl.suggestions
                                delegate: GlossyButton {
                                    required property var modelData
                                    required property int index
                                    objectName: "addonSuggestion-" + index
                                    variant: "outline"
                                    backgroundColor: Theme.surface
                                    foregroundColor: Theme.textPrimary
                                    nominalHeight: Theme.touchTarget
                                    enabled: dialog.ctl.canEdit
                                    label: modelData.label
                                    onTriggered: dialog.ctl.addAddon(modelData.name, modelData.price)
                                }
                            }
                        }
                    }
                    Item { implicitHeight: Theme.spacingLg }
                }
            }
        }

        // ---- footer ----
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingMd
            spacing: Theme.spacingMd
            Rectangle { width: 10; height: 10; radius: 5; color: dialog.ctl.dirty ? Theme.warning : Theme.textMuted }
            AppText { objectName: "editorDirty"; text: dialog.ctl.dirty ? "Unsaved changes" : "No changes"; color: Theme.textSecondary; Layout.fillWidth: true }
            CancelButton { objectName: "editorCancel"; onTriggered: dialog.ctl.close() }
            GlossyButton {
                objectName: "editorSave"
                label: "Save changes"
                trailingIconText: "Ctrl S"
                nominalHeight: Theme.touchTarget
                loading: dialog.ctl.saving
                enabled: dialog.ctl.canSave
                onTriggered: dialog.ctl.save()
            }
        }
    }

    component EditCard: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        Layout.leftMargin: Theme.spacingLg
        Layout.rightMargin: Theme.spacingLg
        implicitHeight: inner.implicitHeight + 2 * Theme.spacingLg
        radius: Theme.radiusCard
        color: Theme.surface
        border.color: Theme.border
        ColumnLayout {
            id: inner
            anchors.fill: parent
            anchors.margins: Theme.spacingLg
            spacing: Theme.spacingSm
        }
    }
    component ToggleRow: RowLayout {
        id: toggle
        property string title: ""
        property string subtitle: ""
        property string switchName: ""
        property bool checked: false
        signal toggled(bool on)
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText { text: toggle.title; font.weight: Font.Bold }
            AppText { text: toggle.subtitle; color: Theme.textSecondary; size: Theme.fontLabel; wrapMode: Text.Wrap; Layout.fillWidth: true }
        }
        Switch {
            objectName: toggle.switchName
            checked: toggle.checked
            enabled: toggle.enabled
            onToggled: { toggle.toggled(checked); checked = Qt.binding(() => toggle.checked) }
        }
    }
    component Seg: AbstractButton {
        id: seg
        property string label: ""
        property bool selected: false
        height: 44
        width: segText.implicitWidth + 28
        enabled: !selected && dialog.ctl.canEdit
        background: Rectangle { radius: Theme.radiusControl; color: seg.selected ? Theme.surface : "transparent" }
        contentItem: Label { id: segText; text: seg.label; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font.weight: seg.selected ? Font.Bold : Font.Normal; color: seg.selected ? Theme.brand : Theme.textSecondary }
    }
}
