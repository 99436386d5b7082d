import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The add and edit forms of a customer, opened by name from any screen.
// Without `customer` it adds (closing with the saved customer's map); with
// one it edits (closing with {updated: map} or {deleted: true}). Nothing here
// changes a wallet balance.
DialogFrame {
    id: dialog
    objectName: "customerFormDialog"
    property var customer: ({})
    property string initialPhone: ""
    readonly property bool editing: form.editing
    readonly property real windowWidth: parent ? parent.width : 1024
    // The fields are 30% of the window wide, and never so narrow that a hint is cut short.
    readonly property real fieldWidth: editing ? width - 2 * padding
                                               : Math.max(windowWidth * 0.3, longestHint.advanceWidth + taxField.input.leftPadding
                                                                                 + taxField.input.rightPadding + 2)
    width: editing ? form.editDialogWidth(windowWidth) : fieldWidth + 2 * padding
    // Centred, or higher, its foot keeps clear of the notice band at the window's foot:
    // a refusal ("This phone number is already used…") is seen below Submit, not over it.
    height: Math.min(implicitHeight, parent ? parent.height - Theme.noticeBand - Theme.spacingLg : 700)
    anchors.centerIn: undefined
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(Theme.spacingLg, Math.min((parent.height - height) / 2, parent.height - Theme.noticeBand - height)) : 0

    TextMetrics { id: longestHint; font: taxField.input.font; text: taxField.hint }

    CustomerFormController {
        id: form
        services: Services
        customer: dialog.customer
        initialPhone: dialog.initialPhone
        onSaved: (saved) => dialog.finish(saved)
        onUpdated: (saved) => dialog.finish({ updated: saved })
        onDeleted: dialog.finish({ deleted: true })
    }

    // A refused phone or e-mail takes the keyboard, so the form scrolls its field and
    // the sentence under it into sight.
    Connections {
        target: form
        function onStateChanged() {
            if (form.phoneError !== "" && !phoneField.input.activeFocus) phoneField.input.forceActiveFocus()
            else if (form.emailError !== "" && !emailField.input.activeFocus) emailField.input.forceActiveFocus()
        }
    }

    component Field: ColumnLayout {
        id: field
        property alias label: caption.text
        property alias text: input.text
        property alias hint: input.placeholderText
        property alias input: input
        property string error: ""
        property string name: ""
        spacing: 4
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        Label { id: caption; font.pixelSize: Theme.fontSmall; font.weight: Font.DemiBold; color: Theme.textSecondary }
        AppTextField {
            id: input
            objectName: field.name
            Layout.fillWidth: true
            hasError: field.error !== ""
        }
        Label {
            visible: field.error !== ""
            objectName: field.name + "-error"
            text: field.error
            color: Theme.danger
            font.pixelSize: Theme.fontSmall
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    // The title and the Submit button stay in sight; the fields between them
    // scroll (by the wheel, and to follow Tab) when the window is short.
    contentItem: ColumnLayout {
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            TitleText {
                text: dialog.editing ? "Edit Customer" : "Add Customer"
                Layout.fillWidth: true
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "deleteCustomer"
                visible: dialog.editing
                enabled: !form.deleting
                implicitWidth: 44
                implicitHeight: 44
                text: "\u2716"
                palette.buttonText: Theme.danger
                ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs; ToolTip.visible: hovered
                ToolTip.text: "Delete customer"
                Accessible.name: "Delete customer"
                onClicked: form.requestDelete()
            }
        }
        FormScrollView {
            id: fields
            objectName: "customerFormFields"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.minimumHeight: Math.min(contentHeight, 2 * Theme.touchTarget)
            spacing: 4
            Field {
                name: "customerName"
                label: "Customer Name"
                hint: dialog.editing ? "" : "e.g. Amina Rahman"
                text: form.name
                error: form.nameError
                input.onTextEdited: form.name = input.text
            }
            Field {
                name: "customerCode"
                label: "Customer ID (optional)"
                hint: "e.g. CUST-001"
                text: form.customerId
                input.onTextEdited: form.customerId = input.text
            }
            Field {
                name: "customerAddress"
                label: "Address"
                hint: dialog.editing ? "" : "e.g. Building 12, Main Street"
                text: form.address
                input.onTextEdited: form.address = input.text
            }
            Field {
                id: phoneField
                name: "customerPhone"
                label: "Phone"
                hint: dialog.editing ? "" : "e.g. +971 50 123 4567"
                text: form.phone
                error: form.phoneError
                input.onTextEdited: form.phone = input.text
            }
            Field {
                id: emailField
                name: "customerEmail"
                label: "Email"
                hint: dialog.editing ? "" : "e.g. amina@example.com"
                text: form.email
                error: form.emailError
                input.onTextEdited: form.email = input.text
            }
            Field {
                id: taxField
                name: "customerTaxNumber"
                label: "Tax Number"
                hint: dialog.editing ? "" : "Enter tax registration number, if applicable"
                text: form.taxNumber
                input.onTextEdited: form.taxNumber = input.text
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                Label { text: "Customer Type"; font.pixelSize: Theme.fontSmall; font.weight: Font.DemiBold; color: Theme.textSecondary }
                AppComboBox {
                    objectName: "customerType"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.touchTarget
                    model: ["Individual", "Business"]
                    currentIndex: form.typeIndex
                    onActivated: (index) => form.typeIndex = index
                }
            }
        }
        SubmitButton {
            objectName: "submitCustomer"
            Layout.alignment: Qt.AlignHCenter
            label: "Submit"
            loading: form.saving
            onTriggered: form.submit()
        }
    }
}
