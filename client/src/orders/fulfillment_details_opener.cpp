/*
 * Shows the details sheet for a local POS order and waits for it to close, handing back the chosen
 * action.
 */
#include "orders/fulfillment_details_opener.h"

#include <QPointer>

#include "orders/fulfillment_details.h"

namespace rv {

Task<QString> FulfillmentDetailsSheetOpener::show(TableOrder order, std::optional<QString> driverName,
                                                 QList<FulfillmentSheetAction> actions) {
  FulfillmentInput input;
  input.order = std::move(order);
  input.driverName = std::move(driverName);
  QList<FulfillmentAction> footer;
  for (const FulfillmentSheetAction& a : actions) {
    // destructive and enabled keep their defaults, false and true.
    FulfillmentAction f;
    f.action = a.action;
    f.label = a.label;
    f.icon = a.icon;
    f.outlined = a.outlined;
    footer.append(f);
  }
  // The controller has no parent, so it is deleted below; the QPointer notices if it is destroyed
  // during the wait.
  QPointer<FulfillmentDetailsController> sheet(new FulfillmentDetailsController(services_, std::move(input), footer));
  Task<QVariant> shown = services_.ui().showDialog(QStringLiteral("FulfillmentOrderDetailsDialog"),
                                                   {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(sheet.data())}});
  const QVariant chosen = co_await shown;
  if (sheet) sheet->deleteLater();
  // An invalid variant becomes empty text, meaning no action.
  co_return chosen.toString();
}

}  // namespace rv
