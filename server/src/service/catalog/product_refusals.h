#pragma once
// The words the product service refuses a product with that repeats another's
// unique value, in one place: the desktop client shows them as the reason a
// product was not saved, and its tests take them from here rather than from a copy.

namespace pos::service::product_refusals {

inline constexpr char kBarcodeTaken[] = "a product with this barcode already exists";
inline constexpr char kSkuTaken[] = "a product with this SKU already exists";
inline constexpr char kNameTakenInCategory[] = "a product with this name already exists in this category";

}  // namespace pos::service::product_refusals
