import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Chooses the product whose add-ons the editor copies, with a search on the
// name. Closes with the chosen product's key, or nothing when closed.
DialogFrame {
    id: dialog
    objectName: "copyAddonsDialog"
    property var source: null        // the editor: copySources(search)
    property string search: ""
    readonly property var matches: source ? source.copySources(search) : []
    width: Math.min(460, parent ? parent.width - 48 : 460)
    height: Math.min(parent ? parent.height * 0.75 : 560, 560)
    padding: Theme.spacingLg
    onOpened: searchField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Theme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            TitleText { text: "Copy add-ons from"; Layout.fillWidth: true }
            GlossyButton { objectName: "copyAddonsClose"; variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary; label: "\u2715"; nominalHeight: Theme.touchTarget; ToolTip.visible: hovered; ToolTip.text: "Close"; onTriggered: dialog.finish(undefined) }
        }
        AppTextField {
            id: searchField
            objectName: "copyAddonsSearch"
            Layout.fillWidth: true
            placeholderText: "Search products"
            leftPadding: 36
            onTextEdited: dialog.search = text
            Label { anchors.left: parent.left; anchors.leftMargin: 12; anchors.verticalCenter: parent.verticalCenter; text: "\u2315"; color: Theme.textSecondary }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
        AppText {
            objectName: "copyAddonsEmpty"
            visible: dialog.matches.length === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            text: "No other products have add-ons yet."
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: dialog.matches.length > 0
            model: dialog.matches
            delegate: AbstractButton {
                id: pick
                required property var modelData
                objectName: "copyAddonsFrom-" + modelData.name
                width: ListView.view.width
                height: 56
                background: Rectangle { radius: Theme.radius; color: pick.hovered ? Theme.surfaceMuted : "transparent" }
                contentItem: ColumnLayout {
                    spacing: 0
                    Label { text: pick.modelData.name; font.weight: Font.DemiBold; color: Theme.textPrimary; elide: Text.ElideRight; Layout.fillWidth: true; Layout.leftMargin: Theme.spacingSm }
                    Label { text: pick.modelData.addons; font.pixelSize: Theme.fontCaption; color: Theme.textSecondary; elide: Text.ElideRight; maximumLineCount: 1; Layout.fillWidth: true; Layout.leftMargin: Theme.spacingSm }
                }
                onClicked: dialog.finish(modelData.key)
            }
        }
    }
}
