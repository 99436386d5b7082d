import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ravelto
import Ravelto.Core

// "Recent Tickets": the failed and uncertain kitchen tickets (or all), with
// the recovery of each: retry, mark printed, or a marked copy.
KitchenSection {
    id: section
    property var page: null
    property var controller: null
    objectName: "kotJobsSection"
    title: "Recent Tickets"
    info: "Failed tickets show up here so you can reprint them. Check the kitchen before retrying an uncertain one: printed means the printer accepted it, not that paper came out."
    action: Row {
        spacing: 0
        Repeater {
            model: [{ value: "attention", label: "Needs attention" }, { value: "all", label: "All" }]
            delegate: KitchenButton {
                required property var modelData
                objectName: "kotJobFilter-" + modelData.value
                text: modelData.label
                checkable: true
                checked: section.controller.jobFilter === modelData.value
                highlighted: checked
                enabled: section.page.idle
                Accessible.checked: checked
                onClicked: { checked = Qt.binding(function() { return section.controller.jobFilter === modelData.value }); section.controller.setJobFilter(modelData.value) }
            }
        }
    }
    Rectangle {
        objectName: "kotJobsCaughtUp"
        Layout.fillWidth: true
        visible: section.controller.jobRows.length === 0 && section.controller.jobFilter === "attention"
        radius: Theme.radius
        color: Theme.successFill
        implicitHeight: 44
        AppText { anchors.verticalCenter: parent.verticalCenter; x: Theme.spacingMd; text: "\u2713  All caught up. No failed tickets."; color: Theme.success }
    }
    AppText { objectName: "kotJobsEmpty"; visible: section.controller.jobRows.length === 0 && section.controller.jobFilter === "all"; text: "No tickets yet."; color: Theme.textSecondary }
    Repeater {
        model: section.controller.jobRows
        delegate: KitchenItem {
            id: jobRow
            required property var modelData
            required property int index
            objectName: "kotJob-" + index
            Layout.fillWidth: true
            icon: "\u25A4"
            title: modelData.title
            subtitle: modelData.subtitle
            badge: modelData.badge
            tone: modelData.tone
            Button { objectName: "retryKotJob-" + jobRow.index; visible: jobRow.modelData.action === "retry"; text: "Review and retry"; flat: true; enabled: !section.controller.busy; onClicked: section.controller.retryJob(jobRow.index) }
            Button { objectName: "copyKotJob-" + jobRow.index; visible: jobRow.modelData.action === "copy"; text: "Print copy"; flat: true; enabled: !section.controller.busy; onClicked: section.controller.copyJob(jobRow.index) }
            ToolButton {
                objectName: "resolveKotJob-" + jobRow.index
                visible: jobRow.modelData.action === "resolve"
                text: "\u22EE"
                enabled: !section.controller.busy
                ToolTip.visible: hovered
                ToolTip.text: "Resolve uncertain print"
                Accessible.name: "Resolve uncertain print"
                onClicked: resolveMenu.open()
                AppMenu {
                    id: resolveMenu
                    onAboutToShow: parent.ToolTip.hide()  // the opener's tip would stay, or open after its delay, over the menu
                    MenuItem { objectName: "retryUncertainKotJob-" + jobRow.index; text: "Review and retry"; onTriggered: section.controller.retryJob(jobRow.index) }
                    MenuItem { objectName: "markKotJobPrinted-" + jobRow.index; text: "Mark already printed"; onTriggered: section.controller.resolveJob(jobRow.index) }
                }
            }
        }
    }
}
