#pragma once
// Helpers for loading related records of many rows at once: identifiers go into IN lists in
// chunks (well below SQLite's limit of bound parameters), one query per chunk and relation.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/sqlite.h"
#include "model/category.h"
#include "model/payment.h"

namespace pos::repository {

inline constexpr size_t kIdChunk = 500;

// "?, ?, ?" with n placeholders.
std::string Placeholders(size_t n);

// The length a chunk of n identifiers is padded to: the next power of two, at most kIdChunk.
// Every connection keeps each statement it ran, by its text, for as long as it is open; with
// one text per length of IN list, a connection that had read a year of orders held a prepared
// statement for nearly every length up to kIdChunk, for every relation of an order, some
// hundreds of megabytes over the pooled readers. Padded, a statement has some ten texts.
size_t PaddedChunkLength(size_t n);

// Calls fn once per chunk of identifiers with its placeholder list and values. A chunk is
// padded to PaddedChunkLength by repeating its last identifier: within an IN list a repeated
// value selects nothing more, so fn's statement must use the list only as such (id IN (...)).
template <class C>
void ForEachChunk(const C& ids, const std::function<void(const std::string&, const db::Params&)>& fn) {
  db::Params chunk;
  auto flush = [&] {
    if (chunk.empty()) return;
    const db::Value last = chunk.back();
    chunk.resize(PaddedChunkLength(chunk.size()), last);
    fn(Placeholders(chunk.size()), chunk);
    chunk.clear();
  };
  for (const auto& id : ids) {
    chunk.emplace_back(id);
    if (chunk.size() == kIdChunk) flush();
  }
  flush();
}

// The live (not soft-deleted) rows of a table with these ids, by id.
template <class T>
std::unordered_map<std::string, std::shared_ptr<T>> LoadLiveByID(db::Database& db, const char* table,
                                                                 const char* columns, const std::set<std::string>& ids,
                                                                 T (*fromRow)(const db::Row&, int)) {
  std::unordered_map<std::string, std::shared_ptr<T>> out;
  ForEachChunk(ids, [&](const std::string& in, const db::Params& chunk) {
    db.Query(std::string("SELECT ") + columns + " FROM " + table + " WHERE id IN (" + in +
                 ") AND deleted_at IS NULL",
             chunk, [&](const db::Row& r) {
               auto rec = std::make_shared<T>(fromRow(r, 0));
               out[rec->ID] = std::move(rec);
             });
  });
  return out;
}

// Sets each category's ProductsCount to the number of the account's live products in
// it, counted now; the stored counter is not read.
void LoadLiveProductCounts(db::Database& db, int64_t licenseID, const std::vector<model::Category*>& categories);

// Fills each refund's lines, ordered by creation time (insertion order among equal times).
void LoadRefundLines(db::Database& db, std::vector<model::OrderRefund>& refunds);

}  // namespace pos::repository
