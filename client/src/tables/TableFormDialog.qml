import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Adds a table to a section, or changes a table's name, seats and shape, or
// deletes it. The page's save runs while the form is busy; a refusal shows in
// the banner and the form stays open with its input.
DialogFrame {
    id: dialog
    objectName: "tableFormDialog"
    property var form: null
    width: Math.min(480, parent ? parent.width - 48 : 480)
    padding: Theme.spacingXl
    closePolicy: form && form.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    Connections { target: dialog.form; function onFinished() { dialog.finish(true) } }
    onOpened: if (!form.editing) nameField.forceActiveFocus()

    component ShapeOption: AbstractButton {
        id: option
        property bool selected: false
        property bool roundSwatch: false
        implicitWidth: 150
        implicitHeight: Theme.touchTarget + 8
        background: Rectangle {
            radius: Theme.radiusControl
            color: option.selected ? Theme.brandTint : Theme.surface
            border.color: option.selected ? Theme.brand : Theme.border
            border.width: option.selected ? 2 : 1
        }
        contentItem: RowLayout {
            spacing: Theme.spacingSm
            Item { Layout.fillWidth: true }
            Rectangle {
                implicitWidth: option.roundSwatch ? 22 : 30; implicitHeight: 22
                radius: option.roundSwatch ? 11 : 4
                color: "transparent"
                border.color: option.selected ? Theme.brand : Theme.textSecondary; border.width: 2
            }
            AppText { text: option.text; font.weight: Font.DemiBold; color: option.selected ? Theme.brand : Theme.textPrimary }
            Item { Layout.fillWidth: true }
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                AppText { objectName: "tableFormTitle"; text: dialog.form.title; size: Theme.fontTitle; font.weight: Font.Bold; Layout.fillWidth: true }
                AppText { objectName: "tableFormSubtitle"; text: dialog.form.subtitle; color: Theme.textSecondary; size: Theme.fontLabel; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            }
            ToolButton {
                objectName: "tableFormClose"
                text: "\u2715"
                implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
                enabled: !dialog.form.busy
                ToolTip.text: "Close"; ToolTip.visible: hovered; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
                onClicked: dialog.finish(undefined)
            }
        }
        AppText { text: "Table name"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            id: nameField
            objectName: "tableName"
            Layout.fillWidth: true
            placeholderText: "e.g. A1"
            hasError: dialog.form.nameError !== ""
            enabled: !dialog.form.busy
            text: dialog.form.name
            onTextEdited: {
                dialog.form.name = text
                if (text !== dialog.form.name) text = dialog.form.name
            }
            onAccepted: dialog.form.save()
        }
        RowLayout {
            Layout.fillWidth: true
            AppText { objectName: "tableNameError"; visible: dialog.form.nameError !== ""; text: dialog.form.nameError; color: Theme.danger; size: Theme.fontSmall; Layout.fillWidth: true }
            Item { Layout.fillWidth: dialog.form.nameError === "" }
            AppText { text: dialog.form.name.length + "/" + dialog.form.maxLength; color: Theme.textMuted; size: Theme.fontSmall }
        }
        AppText { text: "Seats"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        RowLayout {
            spacing: Theme.spacingMd
            GlossyButton {
                objectName: "tableSeatsFewer"
                variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                label: "\u2212"; nominalHeight: Theme.touchTarget; implicitWidth: Theme.touchTarget
                enabled: dialog.form.canFewer
                ToolTip.text: "Fewer seats"; ToolTip.visible: hovered; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
                onTriggered: dialog.form.fewer()
            }
            AppText { objectName: "tableSeats"; text: dialog.form.seatsText; font.weight: Font.Bold; size: Theme.fontSubtitle; Layout.minimumWidth: 80; horizontalAlignment: Text.AlignHCenter }
            GlossyButton {
                objectName: "tableSeatsMore"
                variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                label: "+"; nominalHeight: Theme.touchTarget; implicitWidth: Theme.touchTarget
                enabled: dialog.form.canMore
                ToolTip.text: "More seats"; ToolTip.visible: hovered; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
                onTriggered: dialog.form.more()
            }
        }
        AppText { text: "Shape"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        RowLayout {
            spacing: Theme.spacingMd
            ShapeOption { objectName: "tableShapeBox"; text: "Box"; selected: !dialog.form.round; enabled: !dialog.form.busy; onClicked: dialog.form.round = false }
            ShapeOption { objectName: "tableShapeRound"; text: "Round"; roundSwatch: true; selected: dialog.form.round; enabled: !dialog.form.busy; onClicked: dialog.form.round = true }
        }
        Rectangle {
            visible: dialog.form.errorMessage !== ""
            Layout.fillWidth: true
            implicitHeight: bannerText.implicitHeight + 20
            radius: Theme.radiusMd
            color: Theme.dangerFill
            RowLayout {
                anchors.fill: parent; anchors.margins: 10; spacing: Theme.spacingSm
                Label { text: "\u26A0"; color: Theme.danger; font.pixelSize: Theme.fontBody }
                AppText { id: bannerText; objectName: "tableFormError"; text: dialog.form.errorMessage; color: Theme.danger; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            }
        }
        // ---- footer ----
        RowLayout {
            visible: !dialog.form.confirmingDelete
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            GlossyButton {
                objectName: "tableDelete"
                visible: dialog.form.canDelete
                variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.danger
                label: "Delete"; nominalHeight: Theme.touchTarget
                enabled: !dialog.form.busy
                onTriggered: dialog.form.askDelete()
            }
            Item { Layout.fillWidth: true }
            CancelButton {
                objectName: "tableCancel"
                enabled: !dialog.form.busy
                onTriggered: dialog.finish(undefined)
            }
            GlossyButton {
                objectName: "tableSave"
                label: dialog.form.primaryLabel; nominalHeight: Theme.touchTarget
                loading: dialog.form.busy
                onTriggered: dialog.form.save()
            }
        }
        ColumnLayout {
            visible: dialog.form.confirmingDelete
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            AppText { objectName: "tableDeleteWarning"; text: dialog.form.deleteText; color: Theme.danger; font.weight: Font.DemiBold; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMd
                Item { Layout.fillWidth: true }
                GlossyButton {
                    objectName: "tableKeep"
                    variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                    label: "Keep table"; nominalHeight: Theme.touchTarget
                    enabled: !dialog.form.busy
                    onTriggered: dialog.form.keep()
                }
                GlossyButton {
                    objectName: "tableConfirmDelete"
                    backgroundColor: Theme.danger
                    label: "Delete table"; nominalHeight: Theme.touchTarget
                    loading: dialog.form.busy
                    onTriggered: dialog.form.confirmDelete()
                }
            }
        }
    }
}
