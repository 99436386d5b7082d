#include "model/mobile_helper.h"

#include "model/fields.h"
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

const char* const kMessageColumns =
    "id, license_id, adapter_id, message_id, package_name, conversation, sender, sender_phone, text, "
    "is_group, occurred_at, created_at, content_hash";
const char* const kMessageInsert =
    "INSERT INTO mobile_helper_messages ("
    "id, license_id, adapter_id, message_id, package_name, conversation, sender, sender_phone, text, "
    "is_group, occurred_at, created_at, content_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

Message MessageFromRow(const db::Row& r, int offset) {
  Message o;
  o.ID = r.Int(offset);
  o.LicenseID = r.Int(offset + 1);
  o.AdapterID = r.Text(offset + 2);
  o.MessageID = r.Text(offset + 3);
  o.PackageName = r.Text(offset + 4);
  o.Conversation = r.Text(offset + 5);
  o.Sender = r.Text(offset + 6);
  o.SenderPhone = r.Text(offset + 7);
  o.Text = r.Text(offset + 8);
  o.IsGroup = r.Bool(offset + 9);
  o.OccurredAt = r.TimeAt(offset + 10);
  o.CreatedAt = r.TimeAt(offset + 11);
  o.ContentHash = r.Text(offset + 12);
  return o;
}

db::Params MessageParams(Message& o) {
  const Time now = Now();
  if (o.CreatedAt == Time{}) o.CreatedAt = now;
  return {
      o.ID != 0 ? db::Value(o.ID) : db::Value(),
      o.LicenseID,
      o.AdapterID,
      o.MessageID,
      o.PackageName,
      o.Conversation,
      o.Sender,
      o.SenderPhone,
      o.Text,
      o.IsGroup,
      o.OccurredAt,
      o.CreatedAt,
      o.ContentHash,
  };
}

Json ToJson(const Message& o) {
  Json j = Json::object();
  j["id"] = o.ID;
  j["adapterId"] = o.AdapterID;
  j["messageId"] = o.MessageID;
  j["packageName"] = o.PackageName;
  j["conversation"] = o.Conversation;
  j["sender"] = o.Sender;
  if (!o.SenderPhone.empty()) j["senderPhone"] = o.SenderPhone;
  j["text"] = o.Text;
  j["isGroup"] = o.IsGroup;
  j["occurredAt"] = FormatRFC3339(o.OccurredAt);
  j["receivedAt"] = FormatRFC3339(o.CreatedAt);
  return j;
}

void ReadJson(const Json& j, Message& o) {
  if (!IsJsonObject(j)) return;
  ReadField(j, "id", o.ID);
  ReadField(j, "adapterId", o.AdapterID);
  ReadField(j, "messageId", o.MessageID);
  ReadField(j, "packageName", o.PackageName);
  ReadField(j, "conversation", o.Conversation);
  ReadField(j, "sender", o.Sender);
  ReadField(j, "senderPhone", o.SenderPhone);
  ReadField(j, "text", o.Text);
  ReadField(j, "isGroup", o.IsGroup);
  ReadField(j, "occurredAt", o.OccurredAt);
  ReadField(j, "receivedAt", o.CreatedAt);
}

Message MessageFromJson(const Json& j) {
  Message o;
  ReadJson(j, o);
  return o;
}

}  // namespace pos::model::mobilehelper
