#pragma once
// Asks the person for a file to save to or to open. Services that write or read
// files the person chooses are given a FilePicker, so tests answer the question
// without a window; the program's picker shows the platform dialog through the
// dialog stack (`FileChooserDialog` in the views).
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "utils/task.h"

namespace rv {

struct SaveFileRequest {
  QString title;
  QString suggestedName;
  QString extension;  // the only allowed extension, without the dot
};

struct OpenFileRequest {
  QString title;
  QStringList extensions;  // allowed extensions, without the dot
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The chosen path, or none when the person cancelled.
  virtual Task<std::optional<QString>> saveFile(SaveFileRequest request) = 0;
  virtual Task<std::optional<QString>> openFile(OpenFileRequest request) = 0;
};

class AppServices;
class UiService;

// The program's picker: opens "FileChooserDialog" on the dialog stack and
// completes with the local path it is closed with.
class DialogFilePicker final : public FilePicker {
 public:
  explicit DialogFilePicker(UiService& ui) : ui_(ui) {}
  Task<std::optional<QString>> saveFile(SaveFileRequest request) override;
  Task<std::optional<QString>> openFile(OpenFileRequest request) override;

 private:
  UiService& ui_;
};

// The picker a screen asks through: the one among the program's services when
// one was put there (a test answers the questions that way), else the
// program's dialog picker, made on first use and kept with the screen.
class ScreenFilePicker {
 public:
  FilePicker& in(AppServices& services);
  // The dialog picker itself, for a service that is handed one for its life.
  DialogFilePicker& dialog(UiService& ui);

 private:
  std::unique_ptr<DialogFilePicker> dialog_;
};

}  // namespace rv
