/*
 * Adds the controllers of the background-service views to the QML module named by the caller;
 * registerServiceTypes passes its own module name, so one import covers both sets.
 */
#include "ui/service_view_types.h"

#include <QQmlEngine>

#include "controllers/caller_id_views.h"
#include "controllers/desktop_update_views.h"
#include "controllers/image_upload_field.h"
#include "controllers/report_views.h"
#include "controllers/service_views.h"

namespace rv {

void registerServiceViewTypes(const char* uri) {
  // Registered so that views can name the type; the one shared object has to reach them from C++.
  qmlRegisterUncreatableType<DesktopUpdateService>(uri, 1, 0, "DesktopUpdateService", QStringLiteral("app-wide"));
  qmlRegisterType<DesktopUpdateBannerController>(uri, 1, 0, "DesktopUpdateBannerController");
  qmlRegisterType<DesktopUpdateSettingsController>(uri, 1, 0, "DesktopUpdateSettingsController");
  qmlRegisterType<ReportDownloadController>(uri, 1, 0, "ReportDownloadController");
  qmlRegisterType<ReportPreviewController>(uri, 1, 0, "ReportPreviewController");
  qmlRegisterType<ImageUploadFieldController>(uri, 1, 0, "ImageUploadFieldController");
  qmlRegisterType<CallerIdButtonController>(uri, 1, 0, "CallerIdButtonController");
  // Not creatable on its own: a view gets it from the caller-ID button's controller registered
  // above.
  qmlRegisterUncreatableType<RecentCallsController>(uri, 1, 0, "RecentCallsController", QStringLiteral("made by the button"));
  qmlRegisterType<DataExportPageController>(uri, 1, 0, "DataExportPageController");
}

}  // namespace rv
