/*
 * Shows one order's details dialog and keeps the controller behind it alive until the wait for the
 * dialog ends.
 */
#include "orders/order_details_dialog_opener.h"

#include <QPointer>

#include "orders/order_details_controller.h"

namespace rv {

Task<void> OrderDetailsDialogOpener::show(OrderModel order) {
  auto* details = new OrderDetailsController(services_, std::move(order));
  QPointer<OrderDetailsController> guard(details);
  details->start();
  QVariantMap props;
  props.insert(QStringLiteral("controller"), QVariant::fromValue<QObject*>(details));
  Task<QVariant> shown = services_.ui().showDialog(QStringLiteral("OrderDetailsDialog"), props);
  (void)co_await shown;
  // The controller was made without a parent, so it has to be released here unless it is already
  // gone.
  if (guard) guard->deleteLater();
}

}  // namespace rv
