/*
 * Takes in message notifications that carry a bearer token and lists the stored messages of a
 * signed-in account. Receive measures the body, has ReadMessageEvent turn it into an event or
 * reject it whole, and hands the event with the token to the message service. List bounds its
 * paging values and asks the same service for the account's messages.
 */
#include "api/handlers/customers/mobile_helper_handler.h"

#include "api/handlers/request.h"
#include "api/response/envelope.h"
#include "security/token.h"
#include "service/customers/callerid_service.h"
#include "util/strings.h"

namespace pos::api::handlers {
namespace mobile_helper_handler {

constexpr size_t kMaxNotificationBody = 24576;
constexpr const char* kInvalidNotificationBody = "Invalid WhatsApp notification event";

// The strict body: known keys only, each of its own type (null leaves the zero value).
std::optional<service::MessageEvent> ReadMessageEvent(const std::string& text) {
  // Broken JSON yields a discarded value instead of an exception. One wrong type or bad time
  // rejects the entire event, so a half-filled one does not leave this function.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  service::MessageEvent e;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (v.is_null()) continue;
    // The one boolean field is dealt with before the string test below, which would refuse it.
    if (k == "isGroup") {
      if (!v.is_boolean()) return std::nullopt;
      e.IsGroup = v.get<bool>();
      continue;
    }
    if (!v.is_string()) return std::nullopt;
    std::string s = v.get<std::string>();
    if (k == "adapterId") e.AdapterID = s;
    else if (k == "messageId") e.MessageID = s;
    else if (k == "packageName") e.PackageName = s;
    else if (k == "conversation") e.Conversation = s;
    else if (k == "sender") e.Sender = s;
    else if (k == "senderPhone") e.SenderPhone = s;
    else if (k == "text") e.Text = s;
    else if (k == "occurredAt") {
      // zoned is true only from 20 characters on, so the reads of s[10] behind it stay in bounds.
      // An empty occurredAt is refused, while a null one was skipped above and leaves the default
      // time.
      bool zoned =
          s.size() >= 20 && (s.back() == 'Z' || s.back() == 'z' || s[s.size() - 6] == '+' || s[s.size() - 6] == '-');
      auto t = zoned && (s[10] == 'T' || s[10] == 't') ? ParseTime(s) : std::nullopt;
      if (!t) return std::nullopt;
      e.OccurredAt = *t;
    } else {
      return std::nullopt;
    }
  }
  return e;
}

}  // namespace mobile_helper_handler

void MobileHelperHandler::Receive(http::Ctx& c) {
  c.SetHeader("Cache-Control", "no-store");
  // The body is judged first; a missing or wrong token is the source check's 401.
  const std::string token = security::NormalizeBearerToken(c.Header("Authorization"));
  if (c.Body().size() > mobile_helper_handler::kMaxNotificationBody)
    Refuse(ErrorKind::kPayloadTooLarge, "WhatsApp notification is too large");
  auto event = mobile_helper_handler::ReadMessageEvent(c.Body());
  if (!event) Invalid(mobile_helper_handler::kInvalidNotificationBody);
  auto stored = messages_->Receive(token, *event);
  response::JSON(c, 200, Json{{"messageId", stored.MessageID}});
}

void MobileHelperHandler::List(http::Ctx& c) {
  const int64_t license = SignedInAccount(c);
  // beforeId=0 passes the same value as leaving the parameter out, and so asks for the same page.
  int64_t before = 0, limit = 50;
  if (c.HasQuery("beforeId")) {
    auto v = ParseInt64(c.Query("beforeId"));
    if (!v || *v < 0) Invalid("Invalid message cursor");
    before = *v;
  }
  if (c.HasQuery("limit")) {
    auto v = ParseInt64(c.Query("limit"));
    if (!v || *v < 1 || *v > 100) Invalid("Limit must be between 1 and 100");
    limit = *v;
  }
  Json list = Json::array();
  for (const auto& m : messages_->List(license, before, limit)) list.push_back(model::mobilehelper::ToJson(m));
  response::JSON(c, 200, list);
}

}  // namespace pos::api::handlers
