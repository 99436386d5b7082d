import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Chooses a product's category, with a search. Closes with the chosen id, an
// empty text for "No category", or nothing when closed.
DialogFrame {
    id: dialog
    objectName: "categoryPickerDialog"
    property var source: null        // a form with categoryMatches(search)
    property string chosenId: ""
    property string search: ""
    readonly property var matches: source ? source.categoryMatches(search) : []
    readonly property bool anyCategory: source ? source.categoryMatches("").length > 0 : false
    width: Math.min(460, parent ? parent.width - 48 : 460)
    height: Math.min(parent ? parent.height * 0.75 : 560, 560)
    padding: Theme.spacingLg
    onOpened: searchField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Theme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Choose category"; Layout.fillWidth: true }
            GlossyButton { objectName: "categoryPickerClose"; variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary; label: "\u2715"; nominalHeight: Theme.touchTarget; ToolTip.visible: hovered; ToolTip.text: "Close"; onTriggered: dialog.finish(undefined) }
        }
        AppTextField {
            id: searchField
            objectName: "categoryPickerSearch"
            Layout.fillWidth: true
            placeholderText: "Search categories"
            onTextEdited: dialog.search = text
            onAccepted: if (dialog.matches.length > 0) dialog.finish(dialog.matches[0].id)
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
        AppText {
            objectName: "categoryPickerEmpty"
            visible: dialog.matches.length === 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            text: dialog.anyCategory ? "No category matches \"" + dialog.search + "\"" : "No categories yet. Add one from the Products screen."
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: dialog.matches.length > 0
            model: dialog.matches
            footer: PickerRow {
                visible: dialog.search.trim() === "" && dialog.chosenId !== ""
                height: visible ? 60 : 0
                objectName: "categoryPickerNone"
                title: "No category"
                subtitle: "Remove the current category"
                glyph: "\u2298"
                onClicked: dialog.finish("")
            }
            delegate: PickerRow {
                required property var modelData
                objectName: "categoryPick-" + modelData.name
                title: modelData.name
                subtitle: modelData.subtitle
                glyph: modelData.initials
                tint: modelData.background
                ink: modelData.foreground
                selected: modelData.selected
                onClicked: dialog.finish(modelData.id)
            }
        }
    }

    component PickerRow: AbstractButton {
        id: pick
        property string title: ""
        property string subtitle: ""
        property string glyph: ""
        property color tint: Theme.neutralFill
        property color ink: Theme.textSecondary
        property bool selected: false
        width: ListView.view ? ListView.view.width : 300
        height: 60
        background: Rectangle { radius: Theme.radius; color: pick.selected ? Theme.brandTint : (pick.hovered ? Theme.surfaceMuted : "transparent") }
        contentItem: RowLayout {
            spacing: Theme.spacingSm
            Rectangle {
                Layout.preferredWidth: 40; Layout.preferredHeight: 40; radius: 10; color: pick.tint
                Label { anchors.centerIn: parent; text: pick.glyph; font.weight: Font.Bold; font.pixelSize: 13; color: pick.ink }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { text: pick.title; font.weight: pick.selected ? Font.Bold : Font.DemiBold; color: pick.selected ? Theme.brand : Theme.textPrimary; elide: Text.ElideRight; Layout.fillWidth: true }
                Label { text: pick.subtitle; font.pixelSize: Theme.fontCaption; color: Theme.textSecondary }
            }
            Label { visible: pick.selected; text: "\u2713"; color: Theme.brand; font.weight: Font.Bold }
        }
    }
}
