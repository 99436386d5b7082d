import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// The product's stock movements, newest first, a page of 100 at a time with a
// "Load more" row at the end; a failed page keeps the rows and offers "Try again".
Item {
    id: tab
    objectName: "stockHistoryTab"
    property var controller: null
    readonly property var ctl: controller
    readonly property bool empty: tab.ctl.rows.count === 0

    BusyIndicator { anchors.centerIn: parent; running: tab.empty && tab.ctl.loading; visible: running }
    AppText {
        objectName: "stockHistoryEmpty"
        anchors.centerIn: parent
        visible: tab.empty && !tab.ctl.loading && tab.ctl.errorText === ""
        text: "No stock changes yet"
        color: Theme.textSecondary
    }
    ColumnLayout {
        anchors.centerIn: parent
        visible: tab.empty && !tab.ctl.loading && tab.ctl.errorText !== ""
        AppText { objectName: "stockHistoryError"; text: tab.ctl.errorText; Layout.alignment: Qt.AlignHCenter }
        GlossyButton {
            objectName: "stockHistoryTryAgainEmpty"
            Layout.alignment: Qt.AlignHCenter
            variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
            label: "Try again"; nominalHeight: 40
            onTriggered: tab.ctl.loadMore()
        }
    }

    ListView {
        id: list
        objectName: "stockHistoryList"
        anchors.fill: parent
        visible: !tab.empty
        clip: true
        model: tab.ctl.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            required property var model
            required property int index
            objectName: "movement-" + index
            width: list.width
            height: rowLayout.implicitHeight + 20
            RowLayout {
                id: rowLayout
                anchors.verticalCenter: parent.verticalCenter
                x: Theme.spacingLg
                width: parent.width - 2 * Theme.spacingLg
                spacing: Theme.spacingMd
                AppText {
                    objectName: "movementQuantity-" + index
                    Layout.preferredWidth: 64
                    text: model.quantityText
                    font.weight: Font.Bold
                    color: model.negative ? Theme.danger : Theme.successStrong
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText { objectName: "movementLabel-" + index; text: model.label; font.weight: Font.Bold }
                    AppText { objectName: "movementDetail-" + index; text: model.detail; size: Theme.fontSmall; color: Theme.textMuted; elide: Text.ElideRight; Layout.fillWidth: true }
                    AppText { visible: model.note !== ""; text: model.note; size: Theme.fontSmall; color: Theme.textSecondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
                }
                ColumnLayout {
                    spacing: 0
                    AppText { objectName: "movementAfter-" + index; text: model.stockAfter; font.weight: Font.Bold; Layout.alignment: Qt.AlignRight }
                    AppText { text: "in stock"; size: Theme.fontSmall; color: Theme.textMuted; Layout.alignment: Qt.AlignRight }
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
        }
        footer: Item {
            width: list.width
            visible: tab.ctl.moreAvailable || tab.ctl.errorText !== ""
            height: visible ? 64 : 0
            BusyIndicator { anchors.centerIn: parent; running: tab.ctl.loading; visible: running; width: 32; height: 32 }
            GlossyButton {
                objectName: "stockHistoryMore"
                anchors.centerIn: parent
                visible: !tab.ctl.loading
                variant: "ghost"; backgroundColor: Theme.surface; foregroundColor: Theme.brand
                label: tab.ctl.errorText !== "" ? "Try again" : "Load more"; nominalHeight: 40
                onTriggered: tab.ctl.loadMore()
            }
        }
    }
}
