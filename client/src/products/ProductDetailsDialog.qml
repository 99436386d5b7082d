import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// One product of a list: the header (position, previous and next, Duplicate,
// Edit, Close), the identity block, and the Overview, Sales and Stock history
// tabs. Up/K and Down/J page through the list, E opens the editor; a focused
// text field keeps its keys. State and words live in ProductDetailsController.
DialogFrame {
    id: dialog
    objectName: "productDetailsDialog"
    property var controller: null
    readonly property var ctl: controller
    readonly property real windowWidth: parent ? parent.width : 1024
    readonly property real windowHeight: parent ? parent.height : 700
    width: windowWidth >= 680 ? Math.max(640, Math.min(900, windowWidth * 0.55)) : windowWidth - 32
    height: windowHeight * 0.9
    padding: 0
    background: Rectangle { radius: Theme.radiusXl; color: Theme.surface }
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 200; easing.type: Easing.OutCubic }
        }
    }
    Connections { target: dialog.ctl; function onCloseRequested() { if (dialog.visible) dialog.finish(true) } }
    onOpened: keys.forceActiveFocus()

    function typing(item) {
        return item !== null && (item instanceof TextInput || item instanceof TextEdit)
    }

    contentItem: FocusScope {
        id: keys
        focus: true
        Accessible.name: "Product"
        Keys.onPressed: (event) => { event.accepted = dialog.ctl.handleKey(event.key, dialog.typing(keys.Window.activeFocusItem)) }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // ---- header ----
            Flow {
                Layout.fillWidth: true
                Layout.margins: Theme.spacingLg
                Layout.bottomMargin: Theme.spacingSm
                layoutDirection: Qt.RightToLeft
                spacing: Theme.spacingSm
                CancelButton {
                    objectName: "detailsClose"
                    iconText: "\u2715"; label: "Close"
                    onTriggered: dialog.finish(false)
                }
                Row {
                    spacing: Theme.spacingXs
                    GlossyButton {
                        objectName: "detailsEdit"
                        enabled: dialog.ctl.canUpdate
                        iconText: "\u270E"; label: "Edit"; nominalHeight: Theme.touchTarget
                        onTriggered: dialog.ctl.startEdit(0)
                    }
                    Rectangle {
                        visible: dialog.ctl.canUpdate
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22; height: 22; radius: 4
                        color: Theme.surfaceMuted; border.color: Theme.border
                        AppText { anchors.centerIn: parent; text: "E"; size: Theme.fontSmall; color: Theme.textSecondary }
                    }
                }
                SquareButton {
                    objectName: "detailsDuplicate"
                    visible: dialog.ctl.canCreate
                    glyph: "\u274F"; tip: "Duplicate"; busy: dialog.ctl.duplicating
                    onTriggered: dialog.ctl.duplicate()
                }
                SquareButton {
                    objectName: "detailsNext"
                    visible: dialog.ctl.paging
                    enabled: dialog.ctl.canNext
                    glyph: "\u2193"; tip: "Next (\u2193)"
                    onTriggered: dialog.ctl.go(1)
                }
                SquareButton {
                    objectName: "detailsPrevious"
                    visible: dialog.ctl.paging
                    enabled: dialog.ctl.canPrevious
                    glyph: "\u2191"; tip: "Previous (\u2191)"
                    onTriggered: dialog.ctl.go(-1)
                }
                Item {
                    width: Math.max(0, dialog.width - 2 * Theme.spacingLg - 420); height: 44
                    AppText {
                        objectName: "detailsPosition"
                        anchors.verticalCenter: parent.verticalCenter
                        text: dialog.ctl.positionText
                        color: Theme.textSecondary
                    }
                }
            }

            // ---- identity ----
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingLg
                Layout.rightMargin: Theme.spacingLg
                spacing: Theme.spacingLg
                ProductImage {
                    Layout.preferredWidth: 84
                    Layout.preferredHeight: 84
                    name: dialog.ctl.name
                    imageUrl: dialog.ctl.imageUrl
                    initialsSize: 28
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingXs
                    TitleText {
                        objectName: "detailsName"
                        text: dialog.ctl.name
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: Theme.spacingSm
                        Rectangle {
                            visible: dialog.ctl.categoryName !== ""
                            width: 8; height: 8; radius: 4; y: 6
                            color: dialog.ctl.categoryColor
                        }
                        AppText { objectName: "detailsCategory"; text: dialog.ctl.categoryName || "Uncategorized"; color: Theme.textSecondary }
                        AppText { text: "\u2022"; color: Theme.textMuted }
                        AppText { objectName: "detailsOptions"; text: dialog.ctl.optionsText; color: Theme.textSecondary }
                        AppText { visible: dialog.ctl.barcodeText !== ""; text: "\u2022"; color: Theme.textMuted }
                        AppText { objectName: "detailsBarcode"; visible: text !== ""; text: dialog.ctl.barcodeText; color: Theme.textSecondary }
                    }
                }
            }
            AppText {
                objectName: "detailsNoPermission"
                visible: !dialog.ctl.canUpdate
                Layout.leftMargin: Theme.spacingLg
                Layout.topMargin: Theme.spacingSm
                text: "You do not have permission to edit this product."
                color: Theme.warningStrong
            }

            // ---- tabs ----
            Row {
                Layout.leftMargin: Theme.spacingLg
                Layout.topMargin: Theme.spacingSm
                spacing: Theme.spacingMd
                Repeater {
                    model: dialog.ctl.stockTabOffered ? ["Overview", "Sales", "Stock history"] : ["Overview", "Sales"]
                    delegate: AbstractButton {
                        id: tabButton
                        required property var modelData
                        required property int index
                        readonly property bool current: dialog.ctl.shownTab === index
                        objectName: "detailsTab-" + index
                        height: 44
                        width: tabLabel.implicitWidth + 16
                        onClicked: dialog.ctl.tab = index
                        background: Item {
                            Rectangle { visible: tabButton.current; anchors.bottom: parent.bottom; width: parent.width; height: 3; color: Theme.brand }
                        }
                        contentItem: Item {
                            Label {
                                id: tabLabel
                                anchors.centerIn: parent
                                text: tabButton.modelData
                                color: tabButton.current ? Theme.brand : Theme.textSecondary
                                font.weight: tabButton.current ? Font.Bold : Font.Normal
                                font.pixelSize: Theme.fontBody
                            }
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

            // ---- the shown tab, made anew for each product ----
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: dialog.ctl.shownTab === 1 ? salesTab : dialog.ctl.shownTab === 2 ? stockTab : overviewTab
            }
        }
    }

    Component {
        id: overviewTab
        ProductOverviewTab {
            controller: dialog.ctl.overview
            details: dialog.ctl
        }
    }
    Component {
        id: salesTab
        ProductSalesTab { controller: dialog.ctl.sales }
    }
    Component {
        id: stockTab
        StockHistoryTab { controller: dialog.ctl.stock }
    }

    component SquareButton: AbstractButton {
        id: square
        property string glyph: ""
        property string tip: ""
        property bool busy: false
        width: 44; height: 44
        hoverEnabled: true
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
        Accessible.name: tip
        onClicked: if (!busy) triggered()
        signal triggered()
        background: Rectangle { radius: Theme.radiusControl; color: Theme.surface; border.color: Theme.border }
        contentItem: Item {
            BusyIndicator { anchors.centerIn: parent; width: 22; height: 22; running: square.busy; visible: square.busy }
            AppText {
                anchors.centerIn: parent
                visible: !square.busy
                text: square.glyph
                size: 22
                color: Theme.textPrimary
                opacity: square.enabled ? 1 : 0.35
            }
        }
    }
}
