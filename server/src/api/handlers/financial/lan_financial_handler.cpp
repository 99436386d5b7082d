/*
 * Turns one signed request body into a service commit and answers the receipt. The session check
 * comes first, then the body is read, and only then is the service called, so a malformed body
 * never reaches it.
 */
#include "api/handlers/financial/lan_financial_handler.h"

#include "api/response/envelope.h"
#include "util/log.h"
#include "util/raw_json.h"

namespace pos::api::handlers {

void LANFinancialHandler::Commit(http::Ctx& c) {
  try {
    if (!c.GetAuthMeta()) {
      response::Error(c, 401, "Missing authenticated device session");
      return;
    }
    // Declared outside the inner try so that this try covers reading alone. Errors from the commit
    // itself go to the outer handlers and are not answered as an invalid body.
    service::FinancialFeedCommit envelope;
    try {
      // Numbers and member order of the payload must survive as the device wrote them: the
      // hash it signed is computed over them.
      const std::string& body = c.Body();
      const RawJson parsed = ParseRawJson(body);
      envelope = service::ReadFinancialCommit(parsed, body, service::EnvelopeMembers::kExactly);
    } catch (const Error&) {
      response::Error(c, 400, "Invalid request body");
      return;
    }
    const auto receipt = financial_->Commit(c.GetAuthMeta().get(), std::move(envelope));
    response::JSON(c, 200,
                   Json{{"status", receipt.Status},
                        {"commitId", receipt.CommitID},
                        {"idempotencyKey", receipt.IdempotencyKey},
                        {"payloadHash", receipt.PayloadHash},
                        {"originDeviceSequence", receipt.OriginDeviceSequence},
                        {"serverSequence", receipt.ServerSequence},
                        {"acceptedAt", FormatRFC3339(receipt.AcceptedAt)}});
  } catch (const service::LANFinancialError& e) {
    c.SetHeader("Cache-Control", "no-store");
    // The same text goes out as both error and message, under the status the service chose.
    Json body{{"success", false}, {"code", e.Code}, {"error", e.Message}, {"message", e.Message}};
    c.Send(e.Status, body.dump(), "application/json");
  } catch (const std::exception& e) {
    // The exception text goes to the log only; the client gets a fixed message.
    logx::Printf("Financial commit failed: %s", e.what());
    response::Error(c, 500, "Financial commit failed");
  }
}

}  // namespace pos::api::handlers
