#pragma once

namespace rv {

// The client's order types (the server calls them in_shop, pickup, delivery).
enum class OrderType { dineIn, takeaway, delivery };

}  // namespace rv
