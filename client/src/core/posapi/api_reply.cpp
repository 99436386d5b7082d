/*
 * Reads a decoded answer into an ApiReply, stopping early when there is none or it is not an
 * object, and ties an idempotency key to its input.
 */
#include "posapi/api_reply.h"

#include "utils/json.h"
#include "utils/ulid.h"

namespace rv {

ApiReply ApiReply::from(const Answer& answer) {
  ApiReply r;
  if (!answer) return r;
  r.answered = true;
  r.raw = *answer;
  if (!answer->isObject()) return r;
  const QJsonObject o = answer->toObject();
  // Compared as JSON values, so the text "true" or the number 1 sets neither flag.
  r.success = o.value(u"success") == QJsonValue(true);
  r.failed = o.value(u"success") == QJsonValue(false);
  r.hasDataKey = o.contains(u"data");
  r.data = o.value(u"data");
  const QJsonValue error = o.value(u"error");
  if (error.isObject()) {
    const QJsonObject e = error.toObject();
    const QJsonValue m = e.value(u"message");
    if (!m.isUndefined() && !m.isNull()) r.serverMessage = json::textOf(m);
    r.code = json::textOf(e.value(u"code"));
    r.status = int(json::readInt64(e.value(u"statusCode")).value_or(0));
  }
  if (!r.serverMessage) {
    const QJsonValue m = o.value(u"message");
    if (!m.isUndefined() && !m.isNull()) r.serverMessage = json::textOf(m);
  }
  return r;
}

IdempotencyKey::IdempotencyKey() : key_(uuid()) {}

QString IdempotencyKey::forInput(const QJsonObject& input) {
  // The first call keeps the constructor's key, since no input is held yet.
  if (input_ && *input_ != input) key_ = uuid();
  input_ = input;
  return key_;
}

}  // namespace rv
