#pragma once
#include <QString>

#include <optional>

#include "utils/task.h"

namespace rv {

// Downloads a file into the "downloads" folder of the application-support
// folder; a file of that name already there is used as it is. Never raises.
class DownloadService {
 public:
  static Task<std::optional<QString>> downloadFile(QString url);
};

}  // namespace rv
