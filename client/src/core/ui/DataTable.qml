import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto.Core

// A table over a record list model or a paged list model: column headers
// (a sortable one asks the model to sort), the rows, and the states a list
// can be in: loading, failed (with "Try again"), empty, and the page footer.
//
//   DataTable {
//       model: controller.orders
//       columns: [ { role: "number", title: "Order", width: 120, sortable: true },
//                  { role: "totalText", title: "Total", width: 120, align: Text.AlignRight } ]
//       onRowActivated: (row) => controller.openOrder(row)
//   }
//
// Cells show the role's value as plain text; formatting belongs in the record
// or the controller.
Rectangle {
    id: table
    property var model: null
    property var columns: []
    property string emptyText: "Nothing to show yet."
    property int rowHeight: 52
    readonly property bool paged: model !== null && model.pageCount !== undefined
    readonly property bool loading: paged && model.loading
    readonly property string errorText: paged ? model.errorText : ""
    readonly property bool empty: model !== null && (paged ? model.isEmpty : model.count === 0)
    signal rowActivated(int row)

    color: Theme.surface
    radius: Theme.radius
    border.color: Theme.border
    clip: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.touchTarget
            color: Theme.surfaceTinted
            radius: Theme.radius
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacingMd
                anchors.rightMargin: Theme.spacingMd
                spacing: Theme.spacingSm
                Repeater {
                    model: table.columns
                    delegate: ItemDelegate {
                        required property var modelData
                        objectName: "header_" + modelData.role
                        Layout.preferredWidth: modelData.width !== undefined ? modelData.width : 120
                        Layout.fillWidth: modelData.fill === true
                        Layout.fillHeight: true
                        enabled: modelData.sortable === true && table.paged
                        leftPadding: 0
                        rightPadding: 0
                        readonly property bool sorted: table.paged && table.model.sortKey === modelData.role
                        onClicked: table.model.sortBy(modelData.role, sorted ? !table.model.sortAscending : true)
                        contentItem: Label {
                            text: modelData.title + (parent.sorted ? (table.model.sortAscending ? "  \u25B2" : "  \u25BC") : "")
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: Theme.textSecondary
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: modelData.align !== undefined ? modelData.align : Text.AlignLeft
                        }
                    }
                }
            }
        }

        // Rows, or the state in their place
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: rows
                objectName: "tableRows"
                anchors.fill: parent
                model: table.model
                clip: true
                visible: !table.empty && table.errorText === ""
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: rowItem
                    required property int index
                    required property var model
                    width: rows.width
                    height: table.rowHeight
                    leftPadding: Theme.spacingMd
                    rightPadding: Theme.spacingMd
                    onClicked: table.rowActivated(index)
                    background: Rectangle {
                        color: rowItem.down ? Theme.brandTint : (rowItem.index % 2 ? Theme.background : Theme.surface)
                    }
                    contentItem: RowLayout {
                        spacing: Theme.spacingSm
                        Repeater {
                            model: table.columns
                            delegate: Label {
                                required property var modelData
                                Layout.preferredWidth: modelData.width !== undefined ? modelData.width : 120
                                Layout.fillWidth: modelData.fill === true
                                text: {
                                    const v = rowItem.model[modelData.role]
                                    return v === undefined || v === null ? "" : String(v)
                                }
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textPrimary
                                horizontalAlignment: modelData.align !== undefined ? modelData.align : Text.AlignLeft
                            }
                        }
                    }
                }
            }

            BusyIndicator {
                objectName: "tableLoading"
                anchors.centerIn: parent
                running: table.loading
                visible: table.loading
            }

            ColumnLayout {
                objectName: "tableError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 420)
                visible: table.errorText !== "" && !table.loading
                spacing: Theme.spacingMd
                MessageBox { message: table.errorText; Layout.fillWidth: true }
                Button {
                    objectName: "tableRetry"
                    text: "Try again"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: Theme.touchTarget
                    onClicked: table.model.reload()
                }
            }

            AppText {
                objectName: "tableEmpty"
                anchors.centerIn: parent
                visible: table.empty && !table.loading
                text: table.emptyText
                color: Theme.textSecondary
            }
        }

        // Page footer
        RowLayout {
            visible: table.paged
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.touchTarget + 8
            Layout.leftMargin: Theme.spacingMd
            Layout.rightMargin: Theme.spacingMd
            AppText {
                objectName: "tablePageText"
                Layout.fillWidth: true
                color: Theme.textSecondary
                text: table.paged ? "Page " + table.model.page + " of " + table.model.pageCount + " \u00B7 " + table.model.total + " in all" : ""
            }
            Button {
                objectName: "tablePrevious"
                text: "\u2039 Previous"
                flat: true
                enabled: table.paged && table.model.hasPrevious && !table.loading
                Layout.preferredHeight: Theme.touchTarget
                onClicked: table.model.previous()
            }
            Button {
                objectName: "tableNext"
                text: "Next \u203A"
                flat: true
                enabled: table.paged && table.model.hasNext && !table.loading
                Layout.preferredHeight: Theme.touchTarget
                onClicked: table.model.next()
            }
        }
    }
}
