/*
 * Marks a purchase as received through one PATCH, checks the reply, drops the cached products and
 * returns the server's record.
 */
#include "posapi/purchase_receipts.h"

#include "models/record_json.h"
#include "utils/errors.h"

namespace rv {

Task<Purchase> PosPurchaseReceipts::receive(QString id, QDateTime receivedAt) {
  const QString fallback = QStringLiteral("Updating purchase failed");
  const QJsonObject body{{QStringLiteral("status"), purchaseStatusName(PurchaseStatus::received)},
                         {QStringLiteral("receivedAt"), rec::isoText(receivedAt)}};
  const QString path = apiPath({QStringLiteral("purchases"), id, QStringLiteral("status")});
  const ApiReply reply = ApiReply::from(co_await transport_.patch(path, body));
  if (reply.failed || !reply.answered || !reply.data.isObject()) throw PosApiException(reply.messageOr(fallback), reply);
  // The server booked stock: the next product read must come from it.
  if (caches_) caches_->invalidateProducts();
  // Read after the invalidation, so the product caches are dropped even if reading the record
  // raises.
  co_return Purchase::fromMap(reply.data.toObject());
}

}  // namespace rv
