#pragma once
// Lists that grow with the shop's history (its orders, kitchen tickets, customers, shifts,
// purchases, expenses) are answered in the envelope every JSON answer uses,
//   {"success":true,"data":[row, row, ...]},
// read and written a batch of rows at a time: a list that ends within a few hundred
// kilobytes goes as one answer; a longer one goes out as it is read (chunked), so that the
// server never holds more of it than about one batch, whatever the list's length.
#include <functional>
#include <string>
#include <string_view>

#include "api/http/context.h"
#include "api/response/envelope.h"

namespace pos::api::response {

// The rows a list's source has read and not yet sent.
class ListRows {
 public:
  void Add(const Json& row);
  void AddText(std::string_view rowJson);  // one row already written as JSON
  size_t bytes() const { return text_.size(); }
  // Hands the text of the rows so far over, separators included; the next row continues the list.
  std::string Take();

 private:
  void Separate();
  std::string text_;
  bool first_ = true;
};

// Appends the next rows and answers whether more may follow (false: the list is complete). A
// source holds nothing between calls that another request waits for (a database connection
// is taken for a call and given back before it returns). The first calls run inside the
// handler, where a failure is answered as any other; later calls run on the thread that sends
// the answer, where a failure ends the answer short and closes the connection, so that no
// reader takes a cut list for the whole one.
using ListSource = std::function<bool(ListRows&)>;

// Answers 200 with the list the source gives.
void JSONList(http::Ctx& c, ListSource source);

// The size up to which a list is gathered and answered whole.
inline constexpr size_t kWholeListBytes = 512 * 1024;

}  // namespace pos::api::response
