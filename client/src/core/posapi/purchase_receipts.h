#pragma once
// Receiving a stock purchase into stock. Only the status and the receipt time
// go to the server (PATCH purchases/:id/status), which books the lines it
// holds itself: a terminal's older copy of the purchase can never re-book its
// lines, and receiving a purchase already received books nothing.
#include <QDateTime>
#include <QString>

#include "models/purchasing.h"
#include "posapi/api_reply.h"
#include "posapi/cache_invalidation.h"
#include "utils/task.h"

namespace rv {

class PosPurchaseReceipts {
 public:
  explicit PosPurchaseReceipts(ApiTransport& transport, CacheInvalidation* caches = nullptr)
      : transport_(transport), caches_(caches) {}
  // The received purchase as the server holds it. Raises PosApiException with
  // the server's message, else "Updating purchase failed".
  Task<Purchase> receive(QString id, QDateTime receivedAt);

 private:
  ApiTransport& transport_;
  CacheInvalidation* caches_;
};

}  // namespace rv
