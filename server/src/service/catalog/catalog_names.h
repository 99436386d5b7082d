#pragma once
// Product and category names: one rule for what a typed or imported name is stored as, and for
// when it is blank.
#include <string>
#include <string_view>

namespace pos::service {

// The name without the blanks typed or pasted around it (TrimBlanksView: spaces of every kind
// and invisible format characters), or the refusal `required` when nothing else is left: a
// name of no-break or ideographic spaces would show as a blank row in every list.
std::string CatalogName(std::string_view typed, const char* required);

}  // namespace pos::service
