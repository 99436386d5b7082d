#pragma once
// What money-changing services pull on the daily sales report publisher once their
// change is committed. The publisher implements it; until one is set, callers skip
// the call. Neither method blocks or fails: the work runs on the publisher's own task.
namespace pos::service {

class SalesReportTrigger {
 public:
  virtual ~SalesReportTrigger() = default;
  // Sends a report now (a shift was closed).
  virtual void FlushAsync() = 0;
  // Restarts the debounce after a payment, refund or void.
  virtual void Touch() = 0;
};

}  // namespace pos::service
