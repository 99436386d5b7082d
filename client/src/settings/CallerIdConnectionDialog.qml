import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The three-step caller-ID set-up: what is connected, its name, then the
// pairing (a QR code or a typed code for a phone, connection details for an adapter).
DialogFrame {
    id: dialog
    property var controller: null
    readonly property var c: controller
    width: Math.min(680, parent ? parent.width - 48 : 680)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 720)
    padding: 0
    closePolicy: c.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    Connections { target: dialog.c; function onFinished() { dialog.finish(true) } }

    contentItem: ColumnLayout {
        spacing: 0
        // ---- header ----
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXl
            spacing: Theme.spacingSm
            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "wizardBack"
                    visible: dialog.c.offersBack
                    enabled: dialog.c.backEnabled
                    text: "\u2190"
                    ToolTip.visible: hovered; ToolTip.text: "Back"
                    Accessible.name: "Back"
                    onClicked: dialog.c.back()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    AppText { objectName: "wizardStep"; text: "Step " + dialog.c.step + " of 3"; color: Theme.textSecondary; size: Theme.fontSmall }
                    AppText { objectName: "wizardTitle"; Layout.fillWidth: true; text: dialog.c.title; size: Theme.fontTitle; font.weight: Font.Bold }
                }
                ToolButton {
                    objectName: "wizardClose"
                    text: "\u2715"
                    enabled: dialog.c.closable
                    ToolTip.visible: hovered; ToolTip.text: "Close setup"
                    Accessible.name: "Close setup"
                    onClicked: dialog.finish(undefined)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: 3
                    delegate: Rectangle { required property int index; Layout.fillWidth: true; height: 4; radius: 2; color: index < dialog.c.step ? Theme.brand : Theme.surfaceSunken }
                }
            }
        }

        // ---- step content ----
        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(stepColumn.implicitHeight, 520)
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                id: stepColumn
                x: Theme.spacingXl
                width: scroller.availableWidth - 2 * Theme.spacingXl
                spacing: Theme.spacingMd

                // step 1
                Repeater {
                    model: dialog.c.step === 1 ? ["android", "adapter"] : []
                    delegate: AbstractButton {
                        id: typeCard
                        required property string modelData
                        readonly property bool chosen: dialog.c.selectedType === modelData
                        objectName: "wizardType-" + modelData
                        Layout.fillWidth: true
                        implicitHeight: 72
                        onClicked: dialog.c.chooseType(modelData)
                        background: Rectangle { radius: Theme.radiusLg; color: typeCard.chosen ? Theme.brandTint : Theme.surface; border.color: typeCard.chosen ? Theme.brand : Theme.border; border.width: typeCard.chosen ? 2 : 1 }
                        contentItem: RowLayout {
                            spacing: Theme.spacingMd
                            CallerIdIconTile { Layout.leftMargin: Theme.spacingMd; iconText: typeCard.modelData === "android" ? "\u25AF" : "\u260E" }
                            ColumnLayout {
                                spacing: 0
                                AppText { text: typeCard.modelData === "android" ? "Android phone" : "Other adapter"; font.weight: Font.Bold }
                                AppText { text: typeCard.modelData === "android" ? "Via Ravelto Helper. Supports WhatsApp." : "Landline box, VoIP or custom device."; color: Theme.textSecondary }
                            }
                        }
                    }
                }

                // step 2
                ColumnLayout {
                    visible: dialog.c.step === 2
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    AppText { text: "Name"; font.weight: Font.DemiBold }
                    TextField {
                        id: nameField
                        objectName: "wizardName"
                        Layout.fillWidth: true
                        maximumLength: 100
                        enabled: !dialog.c.busy
                        placeholderText: dialog.c.phone ? "e.g. Front counter phone" : "e.g. Delivery line"
                        text: dialog.c.name
                        onTextEdited: dialog.c.name = text
                        onAccepted: dialog.c.create()
                        Component.onCompleted: if (visible) forceActiveFocus()
                        onVisibleChanged: if (visible) forceActiveFocus()
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: Theme.spacingSm
                        Repeater {
                            model: ["Front counter phone", "Delivery line", "Manager phone"]
                            delegate: GlossyButton {
                                required property string modelData
                                required property int index
                                objectName: "wizardSuggestion-" + index
                                variant: "ghost"
                                backgroundColor: Theme.surface
                                foregroundColor: Theme.brand
                                nominalHeight: Theme.touchTarget
                                label: modelData
                                enabled: !dialog.c.busy
                                onTriggered: dialog.c.name = modelData
                            }
                        }
                    }
                    Rectangle {
                        visible: dialog.c.phone
                        Layout.fillWidth: true
                        implicitHeight: 56
                        radius: Theme.radius
                        color: dialog.c.whatsapp ? Theme.brandTint : Theme.surface
                        border.color: dialog.c.whatsapp ? Theme.brand : Theme.border
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.spacingMd
                            anchors.rightMargin: Theme.spacingSm
                            AppText { text: "\u2709" }
                            AppText { Layout.fillWidth: true; text: "WhatsApp alerts" }
                            Switch { objectName: "wizardWhatsapp"; checked: dialog.c.whatsapp; enabled: !dialog.c.busy; onToggled: dialog.c.whatsapp = checked }
                        }
                    }
                    AppText { objectName: "wizardStepError"; visible: text.length > 0; Layout.fillWidth: true; wrapMode: Text.Wrap; text: dialog.c.stepError; textFormat: Text.PlainText; color: Theme.error }
                }

                // step 3, adapter
                ColumnLayout {
                    visible: dialog.c.step === 3 && !dialog.c.phone
                    Layout.fillWidth: true
                    spacing: Theme.spacingSm
                    AppText { Layout.fillWidth: true; wrapMode: Text.Wrap; text: "Save these details in your adapter. The token is shown once." }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: details.implicitHeight + 24
                        radius: Theme.radius
                        color: Theme.surfaceSunken
                        TextEdit {
                            id: details
                            objectName: "wizardAdapterDetails"
                            x: 12; y: 12
                            width: parent.width - 24
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            textFormat: TextEdit.PlainText
                            font.family: "monospace"
                            text: dialog.c.adapterText
                            color: Theme.textPrimary
                        }
                    }
                    Button {
                        objectName: "wizardCopyDetails"
                        text: dialog.c.copied ? "\u2713 Copied" : "Copy connection details"
                        onClicked: dialog.c.copyDetails()
                    }
                }

                // step 3, phone
                ColumnLayout {
                    visible: dialog.c.step === 3 && dialog.c.phone
                    Layout.fillWidth: true
                    spacing: Theme.spacingMd
                    AppText {
                        objectName: "wizardNoPairing"
                        visible: !dialog.c.hasPairing
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "Restart the updated POS server to enable code pairing, then replace this source token."
                    }
                    ColumnLayout {
                        visible: dialog.c.hasPairing
                        Layout.fillWidth: true
                        spacing: Theme.spacingMd
                        RowLayout {
                            visible: !dialog.c.paired
                            Layout.fillWidth: true
                            spacing: 0
                            Button { objectName: "wizardScanQr"; Layout.fillWidth: true; text: "\u25A3 Scan QR"; checkable: true; checked: dialog.c.qrMode; highlighted: checked; onClicked: dialog.c.qrMode = true }
                            Button { objectName: "wizardEnterCode"; Layout.fillWidth: true; text: "\u2328 Enter code"; checkable: true; checked: !dialog.c.qrMode; highlighted: checked; onClicked: dialog.c.qrMode = false }
                        }
                        AppText { textFormat: Text.StyledText; text: "1  Open <b>Ravelto Helper</b>" }
                        AppText { textFormat: Text.StyledText; text: "2  Tap <b>Connect POS</b>" }
                        AppText { text: "3  " + (dialog.c.qrMode ? "Tap Scan POS QR and scan below" : "Enter this code") }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: box.implicitHeight + 2 * Theme.spacingMd
                            radius: Theme.radiusLg
                            color: Theme.surface
                            border.color: Theme.border
                            ColumnLayout {
                                id: box
                                x: Theme.spacingMd; y: Theme.spacingMd
                                width: parent.width - 2 * Theme.spacingMd
                                spacing: Theme.spacingMd
                                RowLayout {
                                    Layout.fillWidth: true
                                    AppText { Layout.fillWidth: true; text: dialog.c.qrMode ? "Scan with the phone" : "Pairing code"; font.weight: Font.DemiBold }
                                    AppText { objectName: "wizardExpiry"; text: "\u23F2 " + dialog.c.expiryText; color: Theme.textSecondary }
                                    ToolButton {
                                        objectName: "wizardNewCode"
                                        visible: !dialog.c.paired
                                        enabled: !dialog.c.renewing
                                        text: dialog.c.renewing ? "\u2026" : "\u21BB"
                                        ToolTip.visible: hovered; ToolTip.text: dialog.c.qrMode ? "New QR" : "New code"
                                        Accessible.name: dialog.c.qrMode ? "New QR" : "New code"
                                        onClicked: dialog.c.newCode()
                                    }
                                }
                                AppText { visible: dialog.c.paired; Layout.alignment: Qt.AlignHCenter; text: "\u2713"; size: Theme.fontDisplay; color: Theme.success }
                                AppText { visible: !dialog.c.paired && dialog.c.expired; Layout.alignment: Qt.AlignHCenter; text: "Code expired"; color: Theme.textSecondary }
                                Rectangle {
                                    visible: !dialog.c.paired && !dialog.c.expired && dialog.c.qrMode
                                    Layout.alignment: Qt.AlignHCenter
                                    width: 232; height: 232
                                    color: Theme.paper
                                    BarcodeImage {
                                        id: qr
                                        objectName: "wizardQr"
                                        anchors.fill: parent
                                        visible: dialog.c.pairingLink.length > 0
                                        symbology: BarcodeImage.QrCode
                                        text: dialog.c.pairingLink
                                        quietZone: 4
                                        darkColor: Theme.ink
                                        lightColor: Theme.paper
                                        Accessible.role: Accessible.Graphic
                                        Accessible.name: "Pairing QR code. Scan with Ravelto Helper, or select Enter code."
                                    }
                                    AppText {
                                        visible: dialog.c.pairingLink.length === 0
                                        anchors.fill: parent
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                        text: "QR unavailable. Select Enter code to pair this phone."
                                    }
                                }
                                Row {
                                    objectName: "wizardCode"
                                    visible: !dialog.c.paired && !dialog.c.expired && !dialog.c.qrMode
                                    Layout.alignment: Qt.AlignHCenter
                                    spacing: 8
                                    Accessible.name: "Pairing code " + dialog.c.code
                                    Repeater {
                                        model: dialog.c.codeGroups
                                        delegate: Rectangle {
                                            required property string modelData
                                            width: group.implicitWidth + 16; height: group.implicitHeight + 12
                                            radius: Theme.radius
                                            color: Theme.surfaceSunken
                                            TextEdit { id: group; anchors.centerIn: parent; readOnly: true; selectByMouse: true; text: modelData; font.family: "monospace"; font.pixelSize: Theme.fontTitle; font.bold: true; font.letterSpacing: 2; color: Theme.textPrimary }
                                        }
                                    }
                                }
                                Button {
                                    objectName: "wizardCopyCode"
                                    visible: !dialog.c.qrMode && !dialog.c.paired
                                    enabled: !dialog.c.expired
                                    text: dialog.c.copied ? "\u2713 Copied" : "Copy code"
                                    onClicked: dialog.c.copyCode()
                                }
                            }
                        }
                        AppText { text: "\u25CC Same Wi-Fi on both devices"; color: Theme.textSecondary }
                        GlossyButton {
                            id: helpToggle
                            objectName: "wizardNotConnecting"
                            variant: "ghost"
                            backgroundColor: Theme.surface
                            foregroundColor: Theme.brand
                            nominalHeight: Theme.touchTarget
                            checkable: true
                            label: "? Not connecting?"
                        }
                        ColumnLayout {
                            visible: helpToggle.checked
                            Layout.fillWidth: true
                            AppText { text: "Enter this POS address on your phone:" }
                            TextEdit { objectName: "wizardOrigin"; readOnly: true; selectByMouse: true; text: dialog.c.origin; font.family: "monospace"; color: Theme.textPrimary }
                            AppComboBox {
                                objectName: "wizardAddress"
                                visible: dialog.c.addresses.length > 0
                                Layout.fillWidth: true
                                model: dialog.c.addresses
                                textRole: "label"
                                Accessible.name: "Network address"
                                onActivated: (index) => dialog.c.chooseAddress(index)
                            }
                        }
                        RowLayout {
                            Rectangle { width: 10; height: 10; radius: 5; color: dialog.c.paired ? Theme.success : Theme.warning }
                            AppText { objectName: "wizardPairStatus"; text: dialog.c.paired ? "Phone connected" : "Waiting for the phone\u2026" }
                        }
                        AppText { objectName: "wizardPairingError"; visible: text.length > 0; Layout.fillWidth: true; wrapMode: Text.Wrap; text: dialog.c.pairingError; color: Theme.error }
                    }
                }
            }
        }

        // ---- footer ----
        GridLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingXl
            columns: width < 450 ? 1 : 2
            AppText { visible: dialog.c.step === 1; text: "Pick one to continue"; color: Theme.textSecondary; Layout.fillWidth: true }
            Item { visible: dialog.c.step !== 1; Layout.fillWidth: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: Theme.spacingMd
                CancelButton { objectName: "wizardCancel"; enabled: dialog.c.closable; onTriggered: dialog.finish(undefined) }
                GlossyButton {
                    objectName: "wizardPrimary"
                    label: dialog.c.primaryLabel
                    trailingIconText: dialog.c.step === 3 ? "\u2713" : "\u2192"
                    loading: dialog.c.busy
                    enabled: dialog.c.primaryEnabled
                    nominalHeight: 46
                    onTriggered: dialog.c.primary()
                }
            }
        }
    }
}
