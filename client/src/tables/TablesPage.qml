import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// The Tables page: the sections as pills, the layout menu for staff who may
// manage tables, and the selected section's floor plan. State and every word
// shown live in TablesPageController.
Item {
    id: page
    objectName: "tablesPage"
    property var mainWindow: null
    property alias controller: ctl

    TablesPageController {
        id: ctl
        services: Services
        mainWindow: page.mainWindow
    }
    Component.onCompleted: ctl.start()
    // The layout menu's label for an entry, or "" when the menu does not offer it now.
    function menuLabel(value) {
        for (const entry of ctl.menuEntries)
            if (entry.value === value) return entry.label
        return ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacingLg
            spacing: Theme.spacingMd
            ListView {
                id: pills
                visible: ctl.hasSections
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.touchTarget
                orientation: ListView.Horizontal
                spacing: Theme.spacingSm
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: ctl.sections
                delegate: Rectangle {
                    id: pill
                    required property var modelData
                    height: Theme.touchTarget
                    width: pillRow.implicitWidth
                    radius: height / 2
                    color: modelData.selected ? Theme.brand : Theme.surface
                    border.color: modelData.selected ? Theme.brand : Theme.border
                    Row {
                        id: pillRow
                        AbstractButton {
                            objectName: "sectionPillButton-" + pill.modelData.name
                            height: Theme.touchTarget
                            implicitWidth: pillLabel.implicitWidth + 36
                            contentItem: AppText {
                                id: pillLabel
                                text: pill.modelData.name
                                font.weight: Font.DemiBold
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: pill.modelData.selected ? Theme.onBrand : Theme.textPrimary
                            }
                            background: Item {}
                            onClicked: ctl.selectSection(pill.modelData.id)
                            onPressAndHold: ctl.editSection(pill.modelData.id)
                        }
                        ToolButton {
                            objectName: "sectionEdit-" + pill.modelData.name
                            visible: ctl.editMode
                            implicitWidth: Theme.touchTarget; implicitHeight: Theme.touchTarget
                            text: "\u270E"
                            font.pixelSize: Theme.fontSubtitle
                            palette.buttonText: pill.modelData.selected ? Theme.onBrand : Theme.textPrimary
                            ToolTip.text: "Edit section"; ToolTip.visible: hovered; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
                            onClicked: ctl.editSection(pill.modelData.id)
                        }
                    }
                }
            }
            Item { visible: !ctl.hasSections; Layout.fillWidth: true }
            GlossyButton {
                objectName: "tablesDone"
                visible: ctl.editMode
                label: "Done"
                nominalHeight: Theme.touchTarget
                onTriggered: ctl.finishEditing()
            }
            GlossyButton {
                id: menuButton
                objectName: "tablesLayoutMenu"
                visible: ctl.canManage
                variant: "outline"; backgroundColor: Theme.surface; foregroundColor: Theme.textPrimary
                label: "Layout settings"; iconText: "\u2699"
                nominalHeight: Theme.touchTarget
                ToolTip.text: "Layout settings"; ToolTip.visible: hovered; ToolTip.delay: Theme.toolTipDelayMs; ToolTip.timeout: Theme.toolTipTimeoutMs
                onTriggered: layoutMenu.open()
                AppMenu {
                    id: layoutMenu
                    onAboutToShow: parent.ToolTip.hide()  // the opener's tip would stay, or open after its delay, over the menu
                    y: menuButton.height
                    // The entries the controller offers now, each shown only while offered.
                    MenuItem {
                        objectName: "tablesMenu-move"
                        text: page.menuLabel("move")
                        visible: text !== ""
                        height: visible ? Theme.touchTarget : 0
                        onTriggered: ctl.chooseMenu("move")
                    }
                    MenuItem {
                        objectName: "tablesMenu-table"
                        text: page.menuLabel("table")
                        visible: text !== ""
                        height: visible ? Theme.touchTarget : 0
                        onTriggered: ctl.chooseMenu("table")
                    }
                    MenuItem {
                        objectName: "tablesMenu-section"
                        text: page.menuLabel("section")
                        visible: text !== ""
                        height: visible ? Theme.touchTarget : 0
                        onTriggered: ctl.chooseMenu("section")
                    }
                }
            }
        }

        // ---- no sections ----
        Item {
            visible: !ctl.hasSections
            Layout.fillWidth: true
            Layout.fillHeight: true
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.spacingMd
                AppText { objectName: "tablesEmpty"; text: "No floors or sections yet."; color: Theme.textSecondary; size: Theme.fontSubtitle; Layout.alignment: Qt.AlignHCenter }
                GlossyButton {
                    objectName: "tablesAddFirstSection"
                    visible: ctl.canManage
                    Layout.alignment: Qt.AlignHCenter
                    label: "Add floor / section"
                    nominalHeight: Theme.touchTarget
                    onTriggered: ctl.addSection()
                }
            }
        }

        // ---- the floor plan ----
        TableFloorCanvas {
            visible: ctl.hasSections
            plan: ctl.floor
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
