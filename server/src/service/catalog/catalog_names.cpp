/*
 * Trims a typed name and refuses it with the caller's message when nothing remains.
 */
#include "service/catalog/catalog_names.h"

#include "util/errors.h"
#include "util/strings.h"

namespace pos::service {

std::string CatalogName(std::string_view typed, const char* required) {
  std::string name(TrimBlanksView(typed));
  if (name.empty()) Fail(required);
  return name;
}

}  // namespace pos::service
