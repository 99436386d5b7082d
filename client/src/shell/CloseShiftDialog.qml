import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// Closing the shift: the expected figures, the counted cash (filled in with
// the expected cash) and closing notes. "Close Shift" sends the count; the
// dialog closes once the server closed the shift (the summary follows) and
// stays, with what was typed, on a refusal.
DialogFrame {
    id: dialog
    objectName: "closeShiftDialog"
    property var controller
    width: Math.min(460, parent ? parent.width - 32 : 460)
    Connections {
        target: dialog.controller
        function onShiftClosed() { dialog.finish(undefined) }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingMd
        implicitWidth: 420
        TitleText { text: "Close Shift" }
        Repeater {
            model: [{ label: "Opening Cash", amount: dialog.controller.figures.opening },
                    { label: "Expected Cash", amount: dialog.controller.figures.expected },
                    { label: "Sales", amount: dialog.controller.figures.totalReceived }]
            delegate: RowLayout {
                required property var modelData
                objectName: "closeShift-" + modelData.label
                Layout.fillWidth: true
                AppText { text: modelData.label; color: Theme.textSecondary; Layout.fillWidth: true }
                CurrencyText { amount: modelData.amount; size: Theme.fontBody }
            }
        }
        AppText { text: "Counted Cash"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        AppTextField {
            id: counted
            objectName: "countedCash"
            Layout.fillWidth: true
            text: dialog.controller.expectedCashText
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }
        AppText { text: "Closing Notes"; size: Theme.fontLabel; font.weight: Font.DemiBold }
        NoteArea {
            id: notes
            objectName: "closingNotes"
            Layout.fillWidth: true
            Layout.preferredHeight: 84
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            CancelButton { objectName: "closeShiftCancel"; onTriggered: dialog.finish(undefined) }
            GlossyButton {
                objectName: "confirmCloseShift"
                label: "Close Shift"
                backgroundColor: Theme.danger
                nominalHeight: Theme.touchTarget
                enabled: !dialog.controller.saving
                onTriggered: dialog.controller.closeShift(counted.text, notes.text)
            }
        }
    }
}
