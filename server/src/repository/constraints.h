#pragma once
// Database rules turned into refusals a cashier can read. Services check input before writing;
// the unique indexes stay the last word when two writes race, and their failure is answered
// as the duplicate it is, never with the database's own text.
#include <initializer_list>
#include <string>
#include <utility>

#include "db/sqlite.h"
#include "util/errors.h"

namespace pos::repository {

// Runs write; a unique-index violation becomes a conflict refusal with the given words.
template <class Write>
void RefusingDuplicates(Write&& write, const char* duplicate) {
  try {
    std::forward<Write>(write)();
  } catch (const db::SqliteError& e) {
    if (e.IsUniqueViolation()) Refuse(ErrorKind::kConflict, duplicate);
    throw;
  }
}

// Runs write; a unique-index violation becomes a conflict refusal, worded by the first entry
// whose column names appear in the violated index ({".barcode", "a product with this barcode
// already exists"}), else by fallback.
template <class Write>
void RefusingDuplicates(Write&& write, std::initializer_list<std::pair<const char*, const char*>> byColumn,
                        const char* fallback) {
  try {
    std::forward<Write>(write)();
  } catch (const db::SqliteError& e) {
    if (!e.IsUniqueViolation()) throw;
    const std::string text = e.what();
    for (const auto& [column, words] : byColumn)
      if (text.find(column) != std::string::npos) Refuse(ErrorKind::kConflict, words);
    Refuse(ErrorKind::kConflict, fallback);
  }
}

}  // namespace pos::repository
