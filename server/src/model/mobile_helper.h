#pragma once
// WhatsApp notifications forwarded by the helper phone app.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/schema.h"
#include "model/types.h"
#include "util/json.h"
#include "util/timeutil.h"

namespace pos::model::mobilehelper {

// One WhatsApp notification forwarded by the helper app, stored once per account, source and
// message id. CreatedAt is the receive time (JSON receivedAt).
struct Message {
  int64_t ID = 0;
  int64_t LicenseID = 0;
  std::string AdapterID;
  std::string MessageID;
  std::string PackageName;
  std::string Conversation;
  std::string Sender;
  std::string SenderPhone;
  std::string Text;
  bool IsGroup = false;
  Time OccurredAt{};
  Time CreatedAt{};
  std::string ContentHash;
};

const db::TableDef& MessageTable();
const Record<Message>& MessageRecord();  // its fields; everything below derives from them
extern const char* const kMessageColumns;  // 13 columns, in table order
inline constexpr int kMessageColumnCount = 13;
extern const char* const kMessageInsert;
Message MessageFromRow(const db::Row& r, int offset = 0);
// Values for kMessageColumns, in order; fills CreatedAt when zero.
db::Params MessageParams(Message& o, Time now);
Json ToJson(const Message& o);
void ReadJson(const Json& j, Message& o);
Message MessageFromJson(const Json& j);

}  // namespace pos::model::mobilehelper
