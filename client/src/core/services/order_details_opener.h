#pragma once
// Opens one order's details dialog for a screen outside the order screens
// (a customer's order history). The order screens provide it; the program
// puts it among the application services (`services.find<OrderDetailsOpener>()`),
// so a screen needs no include of the order screens' folder.
#include "models/order.h"
#include "utils/task.h"

namespace rv {

class OrderDetailsOpener {
 public:
  virtual ~OrderDetailsOpener() = default;
  // Shows the order's details (the dialog loads the full order itself); completes when the dialog has closed.
  virtual Task<void> show(OrderModel order) = 0;
};

}  // namespace rv
