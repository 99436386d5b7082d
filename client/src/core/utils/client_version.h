#pragma once
// This client's own version, as the build gives it (generated from the project's
// version when the client is configured).
#include <QtGlobal>

namespace rv {

// "major.minor.patch", three decimal numbers.
const char* clientVersion();
// The build number of this client, the fourth part of its full version; 0 when the build gave none.
qint64 clientBuildNumber();

}  // namespace rv
