import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Adds a floor or area ("section"), or renames or deletes one. The page's
// save runs while the form is busy; a refusal shows in the banner and the
// form stays open with its input.
DialogFrame {
    id: dialog
    objectName: "sectionFormDialog"
    property var form: null
    width: Math.min(480, parent ? parent.width - 48 : 480)
    padding: Theme.spacingXl
    closePolicy: form && form.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    Connections { target: dialog.form; function onFinished() { dialog.finish(true) } }
    onOpened: nameField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            Rectangle {
                implicitWidth: 44; implicitHeight: 44; radius: Theme.radiusControl; color: Theme.brandTint
                Label { anchors.centerIn: parent; text: "\u25A6"; color: Theme.brand; font.pixelSize: Theme.fontTitle }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingXxs
                AppText { objectName: "sectionFormTitle"; text: dialog.form.title; size: Theme.fontTitle; font.weight: Font.Bold; Layout.fillWidth: true }
                AppText { text: dialog.form.subtitle; color: Theme.textSecondary; size: Theme.fontLabel; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            }
            ToolButton {
                objectName: "sectionFormClose"
                text: "\u2715"
                implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
                enabled: !dialog.form.busy
                ToolTip.text: "Close"; ToolTip.visible: hovered; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
                onClicked: dialog.finish(undefined)
            }
        }
        AppText { text: "Name"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            id: nameField
            objectName: "sectionName"
            Layout.fillWidth: true
            placeholderText: "e.g. Main Floor"
            inputMethodHints: Qt.ImhNoPredictiveText
            hasError: dialog.form.nameError !== ""
            enabled: !dialog.form.busy && !dialog.form.confirmingDelete
            text: dialog.form.name
            onTextEdited: {
                dialog.form.name = text
                if (text !== dialog.form.name) text = dialog.form.name
            }
            onAccepted: dialog.form.save()
        }
        RowLayout {
            Layout.fillWidth: true
            AppText { objectName: "sectionNameError"; visible: dialog.form.nameError !== ""; text: dialog.form.nameError; color: Theme.danger; size: Theme.fontSmall; Layout.fillWidth: true }
            Item { Layout.fillWidth: dialog.form.nameError === "" }
            AppText { text: dialog.form.name.length + "/" + dialog.form.maxLength; color: Theme.textMuted; size: Theme.fontSmall }
        }
        Flow {
            visible: !dialog.form.editing
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            Repeater {
                model: dialog.form.suggestions
                delegate: GlossyButton {
                    required property string modelData
                    objectName: "sectionSuggestion-" + modelData
                    variant: "outline"
                    backgroundColor: Theme.surface
                    foregroundColor: Theme.textPrimary
                    label: modelData
                    nominalHeight: Theme.touchTarget
                    enabled: !dialog.form.busy
                    onTriggered: { dialog.form.pickSuggestion(modelData); nameField.forceActiveFocus(); nameField.cursorPosition = nameField.length }
                }
            }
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
                AppText { id: bannerText; objectName: "sectionFormError"; text: dialog.form.errorMessage; color: Theme.danger; Layout.fillWidth: true; wrapMode: Text.WordWrap }
            }
        }
        // ---- footer ----
        RowLayout {
            visible: !dialog.form.confirmingDelete
            Layout.fillWidth: true
            spacing: Theme.spacingMd
            GlossyButton {
                objectName: "sectionDelete"
                visible: dialog.form.canDelete
                variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.danger
                label: "Delete"; nominalHeight: Theme.touchTarget
                enabled: !dialog.form.busy
                onTriggered: dialog.form.askDelete()
            }
            Item { Layout.fillWidth: true }
            CancelButton {
                objectName: "sectionCancel"
                enabled: !dialog.form.busy
                onTriggered: dialog.finish(undefined)
            }
            GlossyButton {
                objectName: "sectionSave"
                label: dialog.form.primaryLabel; nominalHeight: Theme.touchTarget
                loading: dialog.form.busy
                onTriggered: dialog.form.save()
            }
        }
        ColumnLayout {
            visible: dialog.form.confirmingDelete
            Layout.fillWidth: true
            spacing: Theme.spacingSm
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: warning.implicitHeight + 20
                radius: Theme.radiusMd
                color: Theme.dangerFill
                border.color: Theme.dangerBorder
                AppText { id: warning; objectName: "sectionDeleteWarning"; anchors.fill: parent; anchors.margins: 10; text: dialog.form.deleteWarning; color: Theme.danger; wrapMode: Text.WordWrap }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMd
                Item { Layout.fillWidth: true }
                GlossyButton {
                    objectName: "sectionKeep"
                    variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                    label: "Keep it"; nominalHeight: Theme.touchTarget
                    enabled: !dialog.form.busy
                    onTriggered: dialog.form.keep()
                }
                GlossyButton {
                    objectName: "sectionConfirmDelete"
                    backgroundColor: Theme.danger
                    label: "Delete section"; nominalHeight: Theme.touchTarget
                    loading: dialog.form.busy
                    onTriggered: dialog.form.confirmDelete()
                }
            }
        }
    }
}
