#pragma once
// Process-wide SQLite settings, made before the first connection of the process opens.

namespace pos::db {

// SQLite counts the memory it holds under one lock of the whole process by default, taken by
// every allocation of every connection, so that requests reading side by side on their own
// connections queue on it; nothing here reads those counts, so they are switched off. Called
// by every opening of a database file (only the first call of the process acts; once SQLite
// has started it keeps its settings).
void ConfigureSqliteOnce();

}  // namespace pos::db
