/*
 * Takes in WhatsApp notifications from a caller source, stores them under licence, source and
 * message id, and pages through what is stored. Receive authorises the token first, then checks
 * the event, hashes its content with MessageContentHash and inserts the row, all in one
 * transaction. It then reads the row back and compares hashes, which is how a replay is told from
 * a second notification that reuses an id. List only reads. The UTF-8 check and the time formatter
 * hold no state and serve the event check and the hash.
 */
#include "service/customers/mobile_helper_service.h"

#include <ctime>

#include "security/token.h"
#include "service/customers/callerid_service.h"
#include "util/errors.h"
#include "util/json.h"
#include "util/strings.h"

namespace pos::service {
namespace mh = model::mobilehelper;
namespace mobile_helper_service {

constexpr const char* kInvalidNotification = "invalid WhatsApp notification event";

// Walks the text one code point at a time: the lead byte gives the number n of continuation bytes
// and the first bits of cp, and each continuation byte adds six more. The bytes C3 A9 give n = 1
// and cp = (3 << 6) | 0x29 = 0xE9. Empty text passes.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((c >> 5) == 0x6) n = 1, cp = c & 0x1F;
    else if ((c >> 4) == 0xE) n = 2, cp = c & 0x0F;
    else if ((c >> 3) == 0x1E) n = 3, cp = c & 0x07;
    else return false;
    // i + n is the index of the last continuation byte, so a sequence cut off by the end of the
    // text is refused before s[i + k] is read.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// RFC 3339 in UTC with up to nine fraction digits, trailing zeros dropped, and "Z".
std::string UtcNanoText(Time t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns / 1000000000, frac = ns % 1000000000;
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder. Half a
  // second before 1970 gives secs 0 and frac -500000000; borrowing one second makes that -1 and
  // 500000000, printed as 23:59:59.5.
  if (frac < 0) {
    frac += 1000000000;
    secs -= 1;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (frac != 0) {
    char f[16];
    std::snprintf(f, sizeof f, ".%09lld", static_cast<long long>(frac));
    std::string fs = f;
    while (fs.back() == '0') fs.pop_back();
    out += fs;
  }
  return out + "Z";
}

}  // namespace mobile_helper_service

std::string MessageContentHash(const MessageEvent& e) {
  Json j = Json::object();
  j["adapterId"] = e.AdapterID;
  j["messageId"] = e.MessageID;
  j["packageName"] = e.PackageName;
  j["conversation"] = e.Conversation;
  j["sender"] = e.Sender;
  if (!e.SenderPhone.empty()) j["senderPhone"] = e.SenderPhone;
  j["text"] = e.Text;
  j["isGroup"] = e.IsGroup;
  j["occurredAt"] = mobile_helper_service::UtcNanoText(e.OccurredAt);
  std::string compact = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string escaped;
  escaped.reserve(compact.size());
  // In compact JSON these three characters can stand only inside strings, so replacing them across
  // the whole text leaves its structure intact.
  for (char c : compact) {
    if (c == '<') escaped += "\\u003c";
    else if (c == '>') escaped += "\\u003e";
    else if (c == '&') escaped += "\\u0026";
    else escaped += c;
  }
  return security::Sha256Hex(escaped);
}

mh::Message MobileHelperService::Receive(const std::string& token, MessageEvent e) {
  return db_->WithTx([&] {
    model::callerid::Source source = authorizeCallerSource(*db_, token, e.AdapterID);
    if (!source.WhatsAppEnabled) Refuse(ErrorKind::kForbidden, "WhatsApp forwarding is not enabled for this source");
    // The row and the hash both use the id of the authorised source, not the one sent.
    e.AdapterID = source.ID;
    const bool valid = e.OccurredAt != Time{} &&
                       (e.PackageName == "com.whatsapp" || e.PackageName == "com.whatsapp.w4b") &&
                       !e.MessageID.empty() && e.MessageID.size() <= 128 && !HasControlCharacter(e.MessageID) &&
                       !TrimView(e.Text).empty() && e.Text.size() <= 16000 && e.Sender.size() <= 1000 &&
                       e.Conversation.size() <= 1000 && e.SenderPhone.size() <= 80 &&
                       !HasControlCharacter(e.SenderPhone) && mobile_helper_service::ValidUtf8(e.Text) &&
                       mobile_helper_service::ValidUtf8(e.Sender) && mobile_helper_service::ValidUtf8(e.Conversation);
    if (!valid) Invalid(mobile_helper_service::kInvalidNotification);

    mh::Message m;
    m.LicenseID = source.LicenseID;
    m.AdapterID = source.ID;
    m.MessageID = e.MessageID;
    m.PackageName = e.PackageName;
    m.Conversation = e.Conversation;
    m.Sender = e.Sender;
    m.SenderPhone = e.SenderPhone;
    m.Text = e.Text;
    m.IsGroup = e.IsGroup;
    m.OccurredAt = e.OccurredAt;
    m.CreatedAt = clock_.Now();
    // OccurredAt is part of the hash, so the same message id sent again with another time counts
    // as another notification.
    m.ContentHash = MessageContentHash(e);
    std::string insert = mh::kMessageInsert;
    // Replaces the first six characters, so kMessageInsert has to start with INSERT. With OR
    // IGNORE a row that breaks a uniqueness rule is skipped instead of raising an error, and the
    // stored one stays as it was.
    insert.replace(0, 6, "INSERT OR IGNORE");
    db_->Exec(insert, mh::MessageParams(m, clock_.Now()));

    std::optional<mh::Message> stored;
    db_->QueryRow(std::string("SELECT ") + mh::kMessageColumns +
                      " FROM mobile_helper_messages WHERE license_id = ? AND adapter_id = ? AND message_id = ?",
                  {m.LicenseID, m.AdapterID, m.MessageID}, [&](const db::Row& r) { stored = mh::MessageFromRow(r); });
    if (!stored) throw NotFoundError();
    if (stored->ContentHash != m.ContentHash)
      Refuse(ErrorKind::kConflict, "messageId already identifies another notification");
    return *stored;
  });
}

std::vector<mh::Message> MobileHelperService::List(int64_t licenseID, int64_t cursor, int64_t limit) {
  std::vector<mh::Message> out;
  if (limit == 0) return out;
  std::string sql = std::string("SELECT ") + mh::kMessageColumns + " FROM mobile_helper_messages WHERE license_id = ?";
  db::Params params{licenseID};
  // Paging goes by id and not by offset, so rows added between two calls do not shift the next
  // page. Parameters are appended in the order in which their question marks join the SQL.
  if (cursor > 0) {
    sql += " AND id < ?";
    params.emplace_back(cursor);
  }
  sql += " ORDER BY id DESC";
  if (limit > 0) {
    sql += " LIMIT ?";
    params.emplace_back(limit);
  }
  db_->Query(sql, params, [&](const db::Row& r) { out.push_back(mh::MessageFromRow(r)); });
  return out;
}

}  // namespace pos::service
