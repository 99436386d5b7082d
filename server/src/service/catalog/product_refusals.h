#pragma once
// The words the product service refuses a product with that repeats another's
// unique value, in one place: the desktop client shows them as the reason a
// product was not saved, and its tests take them from here rather than from a copy.
#include <string>
#include <string_view>

namespace pos::service::product_refusals {

// The last word of the sizes' unique index, for a write that passed the checks before it.
inline constexpr char kBarcodeTaken[] = "a product with this barcode already exists";
inline constexpr char kSkuTaken[] = "a product with this SKU already exists";
inline constexpr char kNameTakenInCategory[] = "a product with this name already exists in this category";

// A code that another product holds, in its own record or on one of its sizes: refused as a
// conflict with this error code (the client knows the refusal by it) and words naming the
// product that holds the code.
inline constexpr char kBarcodeTakenCode[] = "BARCODE_TAKEN";
inline std::string BarcodeTaken(std::string_view code, std::string_view holder) {
  std::string words = "Barcode ";
  words.append(code).append(" is already used by ").append(holder);
  return words;
}

}  // namespace pos::service::product_refusals
