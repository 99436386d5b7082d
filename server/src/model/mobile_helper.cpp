/*
 * Maps the Message struct to its SQL table and to JSON from a single field list. MessageRecord()
 * holds that list, and the table definition, column text, insert text, row reading, insert values
 * and both JSON directions are derived from it, so a field changed there changes in all of them
 * together. The record and the table definition are built on first use and then shared as const
 * references.
 */
#include "model/mobile_helper.h"

#include "model/fields.h"
#include "model/record.h"
#include "util/ids.h"

namespace pos::model::mobilehelper {

const db::TableDef& MessageTable() {
  // The second index is unique: the same notification arriving twice for one license_id and
  // adapter_id collides on message_id.
  static const db::TableDef t = MessageRecord()
                                    .Declare()
                                    .IndexOn("idx_helper_inbox", {"license_id", "id"})
                                    .IndexOn("idx_helper_message", {"license_id", "adapter_id", "message_id"}, true);
  return t;
}

const Record<Message>& MessageRecord() {
  // Adding or removing a Col also means changing kMessageColumnCount in the header. license_id and
  // content_hash have no JSON name, so ReadJson cannot set them and code has to do it before an
  // insert.
  static const Record<Message> r("mobile_helper_messages",
                                 {
                                     Col<&Message::ID>("id", "id", kZeroAsNull).Type("integer").AutoIncrement(),
                                     Col<&Message::LicenseID>("license_id", nullptr).Type("integer").NotNull(),
                                     Col<&Message::AdapterID>("adapter_id", "adapterId").Type("text").NotNull(),
                                     Col<&Message::MessageID>("message_id", "messageId").Type("text").NotNull(),
                                     Col<&Message::PackageName>("package_name", "packageName").Type("text"),
                                     Col<&Message::Conversation>("conversation", "conversation").Type("text"),
                                     Col<&Message::Sender>("sender", "sender").Type("text"),
                                     Col<&Message::SenderPhone>("sender_phone", "senderPhone", kOmitEmpty).Type("text"),
                                     Col<&Message::Text>("text", "text").Type("text"),
                                     Col<&Message::IsGroup>("is_group", "isGroup").Type("numeric"),
                                     Col<&Message::OccurredAt>("occurred_at", "occurredAt").Type("datetime"),
                                     Col<&Message::CreatedAt>("created_at", "receivedAt", kStamp).Type("datetime"),
                                     Col<&Message::ContentHash>("content_hash", nullptr).Type("text").NotNull(),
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
  // Starts from defaults, so LicenseID is still 0 on return.
  Message o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model::mobilehelper
