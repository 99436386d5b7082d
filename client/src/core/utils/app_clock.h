#pragma once
#include <QtGlobal>

namespace rv {

// Milliseconds since the client's entry point began (start-up timing lines).
class AppClock {
 public:
  static void markStart();
  static qint64 sinceStart();
};

}  // namespace rv
