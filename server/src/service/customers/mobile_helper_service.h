#pragma once
// WhatsApp notifications relayed by the paired helper phone through its caller-ID
// source. Each notification is stored once per account, source and message id; a
// replay of the same content answers the stored row, another content under the same
// message id is refused.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "model/mobile_helper.h"
#include "util/clock.h"

namespace pos::service {

// The body the helper app sends.
struct MessageEvent {
  std::string AdapterID;
  std::string MessageID;
  std::string PackageName;
  std::string Conversation;
  std::string Sender;
  std::string SenderPhone;
  std::string Text;
  bool IsGroup = false;
  Time OccurredAt{};
};

// The hash that identifies an accepted event's content: lower-case hex SHA-256 of its
// compact JSON (keys in the order above, senderPhone left out when empty, occurredAt in
// UTC, <, > and & written as \u003c, \u003e and \u0026).
std::string MessageContentHash(const MessageEvent& e);

class MobileHelperService {
 public:
  MobileHelperService(std::shared_ptr<db::Database> db, const TimeSource& clock) : db_(std::move(db)), clock_(clock) {}

  // Authorises the source by its token, checks the event and stores it once.
  model::mobilehelper::Message Receive(const std::string& token, MessageEvent e);
  // Newest first, ids below cursor when cursor > 0; limit 0 gives none, below 0 all.
  std::vector<model::mobilehelper::Message> List(int64_t licenseID, int64_t cursor, int64_t limit);

 private:
  std::shared_ptr<db::Database> db_;
  const TimeSource& clock_;
};

}  // namespace pos::service
