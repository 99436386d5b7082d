#pragma once
// Caller ID over HTTP: the two public posts of sources (call events and the
// connection check, authorised by the source's bearer token), recent calls and the
// manual link of a call to a customer, and the management of sources. The helper
// listener and its pairing run elsewhere; while it does not run, pairing routes answer
// 503 and created sources carry no helper connection details.
#include <memory>

#include "api/http/router.h"
#include "service/callerid_service.h"

namespace pos::api::handlers {

class CallerIDHandler {
 public:
  CallerIDHandler(std::shared_ptr<service::CallerIDService> calls, std::shared_ptr<service::CallerIDSources> sources)
      : calls_(std::move(calls)), sources_(std::move(sources)) {}

  // Middleware: no caching, and only a session of the account configured here passes.
  static void RequireActiveTerminal(http::Ctx& c);

  void Receive(http::Ctx& c);      // public
  void CheckSource(http::Ctx& c);  // public
  void ListCalls(http::Ctx& c);
  void AssignCustomer(http::Ctx& c);
  void ListSources(http::Ctx& c);
  void CreateSource(http::Ctx& c);
  void RotateSource(http::Ctx& c);
  void PairingStatus(http::Ctx& c);
  void RevokeSource(http::Ctx& c);

 private:
  std::shared_ptr<service::CallerIDService> calls_;
  std::shared_ptr<service::CallerIDSources> sources_;
};

}  // namespace pos::api::handlers
