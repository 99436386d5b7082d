#pragma once
// Caller ID over HTTP: the two public posts of sources (call events and the
// connection check, authorised by the source's bearer token), recent calls and the
// manual link of a call to a customer, the management of sources, and the pairing claim
// of the helper phone (served on the helper listener only). While the helper listener
// does not run, pairing routes answer 503 and created sources carry no helper
// connection details.
#include <memory>

#include "api/http/router.h"
#include "mobiletransport/helper_listener.h"
#include "service/customers/callerid_service.h"

namespace pos::api::handlers {

class CallerIDHandler {
 public:
  // helper: the helper listener, or null when it could not be opened.
  CallerIDHandler(std::shared_ptr<service::CallerIDService> calls, std::shared_ptr<service::CallerIDSources> sources,
                  std::shared_ptr<mobiletransport::HelperListener> helper = nullptr)
      : calls_(std::move(calls)), sources_(std::move(sources)), helper_(std::move(helper)) {}

  // Middleware: no caching, and only a session of the account configured here passes.
  static void RequireActiveTerminal(http::Ctx& c);

  void Receive(http::Ctx& c);      // public
  void CheckSource(http::Ctx& c);  // public
  void PairHelper(http::Ctx& c);   // public, helper listener only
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
  std::shared_ptr<mobiletransport::HelperListener> helper_;

  // The credential answer: with the helper listener, also the device's bundle and a
  // pairing code for it.
  Json CredentialAnswer(int64_t licenseID, const service::CallerIDCredential& credential);
};

}  // namespace pos::api::handlers
