import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// "Generate barcodes": the paper and sticker size of a label sheet, and
// whether products without a barcode get one first. Closes with the form's
// answer ({generateMissing, paper, page, width, height, gap}; the layout is
// stored by then) or with nothing when cancelled.
DialogFrame {
    id: dialog
    property int total: 0
    property int withBarcode: 0
    property bool sizesOpen: false
    width: 460 + 2 * padding

    LabelLayoutForm {
        id: form
        total: dialog.total
        withBarcode: dialog.withBarcode
    }

    component MillimetreField: ColumnLayout {
        id: field
        property string label
        property string value
        property string error
        property string fieldName
        property LabelLayoutForm filter: null
        signal edited(string text)
        // A new paper refills the field, also after the person typed in it.
        onValueChanged: if (input.text !== value) input.text = value
        spacing: 2
        AppText {
            text: field.label
            size: Theme.fontSmall
            color: Theme.textSecondary
        }
        AppTextField {
            id: input
            objectName: field.fieldName
            Layout.fillWidth: true
            text: field.value
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            hasError: field.error !== ""
            rightPadding: 40
            onTextEdited: {
                const kept = field.filter.filterInput(text)
                if (kept !== text)
                    text = kept
                field.edited(text)
            }
            AppText {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "mm"
                color: Theme.textMuted
                size: Theme.fontSmall
            }
        }
        AppText {
            objectName: field.fieldName + "Error"
            visible: field.error !== ""
            text: field.error
            color: Theme.dangerStrong
            size: Theme.fontSmall
        }
    }

    contentItem: Flickable {
        objectName: "barcodeGenerateDialog"
        implicitHeight: Math.min(column.implicitHeight, dialog.parent ? dialog.parent.height - 80 : 600)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: dialog.availableWidth
            spacing: Theme.spacingMd
            TitleText {
                text: "Generate barcodes"
                Layout.fillWidth: true
            }
            AppText {
                objectName: "labelIncluded"
                text: form.includedText
                Layout.fillWidth: true
            }
            AppText {
                text: "Page size"
                font.weight: Font.DemiBold
            }
            RowLayout {
                spacing: Theme.spacingXs
                Repeater {
                    model: form.paperLabels
                    delegate: GlossyButton {
                        required property string modelData
                        required property int index
                        objectName: "labelPaper-" + index
                        label: modelData
                        variant: form.paperIndex === index ? "primary" : "outline"
                        backgroundColor: form.paperIndex === index ? Theme.brand : Theme.surface
                        foregroundColor: form.paperIndex === index ? Theme.onBrand : Theme.brand
                        nominalHeight: 40
                        contentPadding: 12
                        onTriggered: form.choosePaper(index)
                    }
                }
            }
            AppText {
                objectName: "labelPaperHint"
                text: form.paperHint
                color: Theme.textMuted
                size: Theme.fontSmall
            }
            MillimetreField {
                visible: form.custom
                Layout.fillWidth: true
                label: "Page width"
                value: form.pageText
                error: form.pageError
                fieldName: "labelPageWidth"
                filter: form
                onEdited: text => form.pageText = text
            }
            RowLayout {
                visible: form.showMissingSwitch
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    AppText { text: "Generate missing barcodes" }
                    AppText {
                        objectName: "labelMissing"
                        text: form.missingText
                        color: Theme.textMuted
                        size: Theme.fontSmall
                    }
                }
                Switch {
                    objectName: "labelGenerateMissing"
                    checked: form.generateMissing
                    onToggled: form.generateMissing = checked
                }
            }
            ItemDelegate {
                objectName: "labelStickerSize"
                Layout.fillWidth: true
                text: (dialog.sizesOpen ? "\u25BE  " : "\u25B8  ") + "Sticker size"
                onClicked: dialog.sizesOpen = !dialog.sizesOpen
            }
            RowLayout {
                visible: dialog.sizesOpen
                Layout.fillWidth: true
                spacing: Theme.spacingSm
                MillimetreField {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Width"
                    value: form.widthText
                    error: form.widthError
                    fieldName: "labelWidth"
                    filter: form
                    onEdited: text => form.widthText = text
                }
                MillimetreField {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Height"
                    value: form.heightText
                    error: form.heightError
                    fieldName: "labelHeight"
                    filter: form
                    onEdited: text => form.heightText = text
                }
                MillimetreField {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: "Gap"
                    value: form.gapText
                    error: form.gapError
                    fieldName: "labelGap"
                    filter: form
                    onEdited: text => form.gapText = text
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                CancelButton {
                    objectName: "labelCancel"
                    onTriggered: dialog.finish(undefined)
                }
                GlossyButton {
                    objectName: "labelGenerate"
                    label: "Generate"
                    nominalHeight: Theme.touchTarget
                    enabled: form.canGenerate
                    onTriggered: {
                        const answer = form.generate()
                        if (answer.paper !== undefined)
                            dialog.finish(answer)
                    }
                }
            }
        }
    }
}
