#include "model/mobile_helper.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model::mobilehelper {

const db::TableDef& MessageTable() {
  static const db::TableDef t = db::Table("mobile_helper_messages")
      .Col("id", "integer").AutoIncrement()
      .Col("license_id", "integer").NotNull()
      .Col("adapter_id", "text").NotNull()
      .Col("message_id", "text").NotNull()
      .Col("package_name", "text")
      .Col("conversation", "text")
      .Col("sender", "text")
      .Col("sender_phone", "text")
      .Col("text", "text")
      .Col("is_group", "numeric")
      .Col("occurred_at", "datetime")
      .Col("created_at", "datetime")
      .Col("content_hash", "text").NotNull()
      .IndexOn("idx_helper_inbox", {"license_id", "id"})
      .IndexOn("idx_helper_message", {"license_id", "adapter_id", "message_id"}, true);
  return t;
}

const Record<Message>& MessageRecord() {
  static const Record<Message> r("mobile_helper_messages", {
      Col<&Message::ID>("id", "id", kZeroAsNull),
      Col<&Message::LicenseID>("license_id", nullptr),
      Col<&Message::AdapterID>("adapter_id", "adapterId"),
      Col<&Message::MessageID>("message_id", "messageId"),
      Col<&Message::PackageName>("package_name", "packageName"),
      Col<&Message::Conversation>("conversation", "conversation"),
      Col<&Message::Sender>("sender", "sender"),
      Col<&Message::SenderPhone>("sender_phone", "senderPhone", kOmitEmpty),
      Col<&Message::Text>("text", "text"),
      Col<&Message::IsGroup>("is_group", "isGroup"),
      Col<&Message::OccurredAt>("occurred_at", "occurredAt"),
      Col<&Message::CreatedAt>("created_at", "receivedAt", kStamp),
      Col<&Message::ContentHash>("content_hash", nullptr),
  });
  return r;
}

const char* const kMessageColumns = MessageRecord().Columns().c_str();
const char* const kMessageInsert = MessageRecord().Insert().c_str();
Message MessageFromRow(const db::Row& r, int offset) { return MessageRecord().FromRow(r, offset); }
db::Params MessageParams(Message& o, Time now) { return MessageRecord().Params(o, now); }
Json ToJson(const Message& o) { return MessageRecord().ToJson(o); }
void ReadJson(const Json& j, Message& o) { MessageRecord().ReadJson(j, o); }
Message MessageFromJson(const Json& j) {
  Message o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model::mobilehelper
