/*
 * Turns a save or open request into a property map for one shared dialog, waits for the dialog to
 * close, and reduces its answer to a local path or none. The suggested name and default suffix go
 * along for saving alone. A screen's picker is looked up on each call, with a lazily built dialog
 * picker as the fallback.
 */
#include "services/file_picker.h"

#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include "services/app_services.h"
#include "services/ui_service.h"

namespace rv {

namespace {

std::optional<QString> localPathOf(const QVariant& result) {
  if (!result.isValid()) return std::nullopt;
  const QString text = result.toString();
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text);
  const QString path = url.isLocalFile() ? url.toLocalFile() : text;
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// Makes one filter entry, so jpg and png give "*.jpg *.png" and both kinds are listed together.
QStringList nameFilters(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
  return {patterns.join(u' ')};
}

QUrl startFolder() { return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)); }

// (Built outside the coroutines: GCC 12 mishandles braced lists of literals inside them.)
QVariantMap saveProperties(const SaveFileRequest& request) {
  return {{QStringLiteral("title"), request.title},
          {QStringLiteral("saving"), true},
          {QStringLiteral("suggestedName"), request.suggestedName},
          {QStringLiteral("defaultSuffix"), request.extension},
          {QStringLiteral("nameFilters"), nameFilters({request.extension})},
          {QStringLiteral("folder"), startFolder()}};
}
QVariantMap openProperties(const OpenFileRequest& request) {
  return {{QStringLiteral("title"), request.title},
          {QStringLiteral("saving"), false},
          {QStringLiteral("nameFilters"), nameFilters(request.extensions)},
          {QStringLiteral("folder"), startFolder()}};
}

}  // namespace

Task<std::optional<QString>> DialogFilePicker::saveFile(SaveFileRequest request) {
  const QVariant result = co_await ui_.showDialog(QStringLiteral("FileChooserDialog"), saveProperties(request));
  co_return localPathOf(result);
}

Task<std::optional<QString>> DialogFilePicker::openFile(OpenFileRequest request) {
  const QVariant result = co_await ui_.showDialog(QStringLiteral("FileChooserDialog"), openProperties(request));
  co_return localPathOf(result);
}

FilePicker& ScreenFilePicker::in(AppServices& services) {
  if (FilePicker* given = services.find<FilePicker>()) return *given;
  return dialog(services.ui());
}

// `ui` matters on the first call alone; later calls return the picker already bound to it. The
// reference lives as long as this object.
DialogFilePicker& ScreenFilePicker::dialog(UiService& ui) {
  if (!dialog_) dialog_ = std::make_unique<DialogFilePicker>(ui);
  return *dialog_;
}

}  // namespace rv
