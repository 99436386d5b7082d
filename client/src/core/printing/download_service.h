#pragma once
// The small cache of downloaded files (the shop's logo for the receipt header).
//
// A file is stored under a name made from a hash of its address with an
// image extension, so an address can never choose a path or a file type. It
// is written to a temporary file and renamed only once the whole body arrived
// (status 200, no transfer error, the announced length met), so a partial
// download is never served. A download has a time-out. Never raises.
#include <QString>

#include <optional>

#include "utils/task.h"

namespace rv {

class DownloadService {
 public:
  static constexpr int kTimeoutMs = 30000;

  // The local path of the file (downloaded now or earlier), or none.
  static Task<std::optional<QString>> downloadFile(QString url);
  // The file downloaded earlier from this address, or none; an address shorter
  // than 5 characters gives none without touching the disk.
  static Task<std::optional<QString>> getDownloadedFile(QString url);
  static std::optional<QString> cachedFile(const QString& url);

  // The shop logo's address: the file store's base and the `branch_logo`
  // setting; none without either.
  static std::optional<QString> logoAddress();
  // "downloads" in the application-support folder.
  static QString folder();
  // The file name an address is stored under, or none when its extension is not an image's.
  static std::optional<QString> localName(const QString& url);
};

}  // namespace rv
