import QtQuick
import Ravelto.Core

// The report preview opened by a printable report tile: Print goes to the
// page's controller, which prints on the receipt printer and closes the preview.
ReportPreviewDialog {
    id: dialog
    property var controller: null
    printing: controller ? controller.printing : false
    onPrintRequested: if (controller) controller.printPreview()
}
