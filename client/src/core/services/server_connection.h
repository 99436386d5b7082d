#pragma once
// The road to the local server as the program wires it: the HTTP transport,
// the staff session (which signs in and refreshes through the transport, and
// whose tokens the transport sends) and the crash reporter that failed calls
// go to. The program's application services hold one; a test that talks to a
// real server makes its own, so no two tests share a session.
#include "services/auth_repository.h"
#include "services/crash_reporter.h"
#include "services/pos_server_service.h"

namespace rv {

struct ServerConnection {
  ServerConnection() { transport.setAuth(&auth); }
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  CrashReporter crashes;
  PosServerService transport{crashes};
  AuthRepository auth{transport};
};

}  // namespace rv
