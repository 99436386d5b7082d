#include "api/response/list_stream.h"

#include <memory>

#include "util/log.h"
#include "util/memory.h"

namespace pos::api::response {

namespace list_stream {
constexpr const char* kJsonType = "application/json";
constexpr std::string_view kHead = "{\"success\":true,\"data\":[";
constexpr std::string_view kTail = "]}";
// A streamed list of this many bytes or more hands the allocator's free pages back to the
// system once it is sent. Handing back walks every arena of the heap under its lock, so
// that every thread that allocates meanwhile (a sale among them) waits: worth it after a
// year of orders, not after each of the day lists a till asks for all day.
constexpr size_t kReturnMemoryAfterBytes = 32 << 20;
}  // namespace list_stream

void ListRows::Separate() {
  if (!first_) text_ += ',';
  first_ = false;
}

void ListRows::Add(const Json& row) {
  Separate();
  text_ += row.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void ListRows::AddText(std::string_view rowJson) {
  Separate();
  text_ += rowJson;
}

std::string ListRows::Take() {
  std::string out;
  out.swap(text_);
  return out;
}

void JSONList(http::Ctx& c, ListSource source) {
  ListRows rows;
  bool more = true;
  while (more && rows.bytes() < kWholeListBytes) more = source(rows);
  std::string head(list_stream::kHead);
  head += rows.Take();
  if (!more) {
    head += list_stream::kTail;
    c.Send(200, std::move(head), list_stream::kJsonType);
    return;
  }

  struct Stream {
    ListSource source;
    ListRows rows;
    std::string pending;  // written by the next call
    bool more = true;
    size_t sent = 0;
  };
  auto stream = std::make_shared<Stream>();
  stream->source = std::move(source);
  stream->rows = std::move(rows);
  stream->pending = std::move(head);
  const std::string path = c.Path();
  c.Status(200);
  c.response().set_chunked_content_provider(
      list_stream::kJsonType,
      [stream, path](size_t, httplib::DataSink& sink) {
        try {
          if (stream->pending.empty() && stream->more) {
            stream->more = stream->source(stream->rows);
            stream->pending = stream->rows.Take();
          }
          if (!stream->more) stream->pending += list_stream::kTail;
          std::string piece;
          piece.swap(stream->pending);
          if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
          stream->sent += piece.size();
          if (!stream->more) sink.done();
          return true;
        } catch (const std::exception& e) {
          logx::Printf("Warning: the list answer of %s ended short: %s", path.c_str(), e.what());
          return false;
        }
      },
      // The batches were made and freed on the threads that read them: what the allocator
      // keeps of a long list goes back to the system.
      [stream](bool) {
        if (stream->sent >= list_stream::kReturnMemoryAfterBytes) ReturnFreeMemory();
      });
}

}  // namespace pos::api::response
