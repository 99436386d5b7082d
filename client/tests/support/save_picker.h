#pragma once
// A file picker that answers as a person who picked `path` (or cancelled, when
// it is empty), and keeps what it was asked for.
#include <QList>

#include <optional>

#include "services/file_picker.h"

namespace rv::test {

class SavePicker : public FilePicker {
 public:
  std::optional<QString> path;
  QList<SaveFileRequest> asked;
  Task<std::optional<QString>> saveFile(SaveFileRequest r) override {
    asked << r;
    return Task<std::optional<QString>>::Ready(path);
  }
  Task<std::optional<QString>> openFile(OpenFileRequest) override { return Task<std::optional<QString>>::Ready(path); }
};

}  // namespace rv::test
