// Reading a cloud answer as it arrives, against a fake cloud on loopback.
#include <gtest/gtest.h>

#include "fake_cloud.h"
#include "httpclient/stream.h"
#include "test_server.h"

namespace pos::httpclient {
namespace {

using namespace std::chrono_literals;
using test::EventFeed;
using test::FakeCloud;

FakeCloud::Answer StreamedAnswer(int status, std::string contentType, std::shared_ptr<EventFeed> feed,
                                 std::chrono::milliseconds delay = 0ms) {
  FakeCloud::Answer a;
  a.status = status;
  a.contentType = std::move(contentType);
  a.feed = std::move(feed);
  a.delay = delay;
  return a;
}

std::string ReadStreamOnce(StreamingResponse& r) {
  char buf[64];
  size_t n = r.Read(buf, sizeof buf);
  return std::string(buf, n);
}

TEST(StreamingResponseTest, GivesStatusHeadersAndTheBodyPieceByPiece) {
  FakeCloud cloud;
  auto feed = std::make_shared<EventFeed>();
  cloud.Script("GET", "/v1/events", {StreamedAnswer(200, "text/event-stream; charset=utf-8", feed)});
  auto r = StreamingResponse::Open(cloud.BaseURL() + "/events", {{"Authorization", "Bearer t"}, {"Accept", "text/event-stream"}}, 5s);
  EXPECT_EQ(r->Status(), 200);
  EXPECT_EQ(r->Header("content-type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(r->Header("X-Missing"), "");
  auto sent = cloud.Requests().at(0);
  EXPECT_EQ(sent.header("Authorization"), "Bearer t");
  EXPECT_EQ(sent.header("Accept"), "text/event-stream");
  // Nothing from the configuration store is added.
  EXPECT_EQ(sent.headers.count("x-api-key"), 0u);

  feed->Send("data: 1\n\n");
  EXPECT_EQ(ReadStreamOnce(*r), "data: 1\n\n");
  // A read hands over at most what it is asked for; the rest follows.
  feed->Send(std::string(100, 'a'));
  EXPECT_EQ(ReadStreamOnce(*r), std::string(64, 'a'));
  EXPECT_EQ(ReadStreamOnce(*r), std::string(36, 'a'));
  EXPECT_FALSE(r->Ended());
  feed->End();
  EXPECT_EQ(ReadStreamOnce(*r), "");
  EXPECT_TRUE(r->Ended());
  EXPECT_EQ(r->Failure(), "");
}

TEST(StreamingResponseTest, ErrorStatusesAndOtherContentTypesAreReported) {
  FakeCloud cloud;
  struct Case {
    int status;
    std::string contentType;
  } cases[] = {{401, "text/event-stream"}, {204, "text/event-stream"}, {500, "application/json"}, {200, "text/html"}};
  for (const auto& c : cases) {
    auto feed = std::make_shared<EventFeed>();
    cloud.Script("GET", "/v1/events", {StreamedAnswer(c.status, c.contentType, feed)});
    auto r = StreamingResponse::Open(cloud.BaseURL() + "/events", {}, 5s);
    EXPECT_EQ(r->Status(), c.status);
    EXPECT_EQ(r->Header("Content-Type"), c.contentType);
    feed->End();
  }
}

TEST(StreamingResponseTest, ABodyThatBreaksOffEndsWithAFailure) {
  FakeCloud cloud;
  auto feed = std::make_shared<EventFeed>();
  cloud.Script("GET", "/v1/events", {StreamedAnswer(200, "text/event-stream", feed)});
  auto r = StreamingResponse::Open(cloud.BaseURL() + "/events", {}, 5s);
  feed->Send("data: partial");
  EXPECT_EQ(ReadStreamOnce(*r), "data: partial");
  feed->Break();
  EXPECT_EQ(ReadStreamOnce(*r), "");
  EXPECT_TRUE(r->Ended());
  EXPECT_NE(r->Failure(), "");
}

TEST(StreamingResponseTest, AWaitingReadAsksWhetherItIsStillWanted) {
  FakeCloud cloud;
  auto feed = std::make_shared<EventFeed>();
  cloud.Script("GET", "/v1/events", {StreamedAnswer(200, "text/event-stream", feed)});
  auto r = StreamingResponse::Open(cloud.BaseURL() + "/events", {}, 5s);
  int asked = 0;
  char buf[16];
  // The feed never sends: the read can only end because it was told the answer is no longer wanted.
  EXPECT_EQ(r->Read(buf, sizeof buf, [&] { return ++asked < 3; }, 20ms), 0u);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(r->Ended());
  // Closing the answer closes the cloud's connection.
  r.reset();
  EXPECT_TRUE(feed->WaitReceiverGone(5s));
}

TEST(StreamingResponseTest, RefusesUnsafeAddressesAndLateOrMissingAnswers) {
  FakeCloud cloud;
  // Credentials travel only over https or to this machine: no connection is tried.
  EXPECT_THROW(StreamingResponse::Open("http://192.0.2.1/v1/events", {{"Authorization", "Bearer t"}}, 5s), Error);
  EXPECT_THROW(StreamingResponse::Open("ftp://127.0.0.1/v1/events", {}, 5s), Error);
  EXPECT_THROW(StreamingResponse::Open("", {}, 5s), Error);
  // Nobody listening.
  EXPECT_THROW(StreamingResponse::Open("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/v1/events", {}, 5s),
               Error);
  // Headers later than the limit: the cloud would hold them for ten minutes.
  auto feed = std::make_shared<EventFeed>();
  cloud.Script("GET", "/v1/slow", {StreamedAnswer(200, "text/event-stream", feed, 10min)});
  auto start = std::chrono::steady_clock::now();
  try {
    StreamingResponse::Open(cloud.BaseURL() + "/slow", {}, 300ms);
    ADD_FAILURE() << "no time-out";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("no answer headers"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  // Within the limit, a slow answer is fine.
  cloud.Script("GET", "/v1/slow", {StreamedAnswer(200, "text/event-stream", feed, 300ms)});
  EXPECT_EQ(StreamingResponse::Open(cloud.BaseURL() + "/slow", {}, 60s)->Status(), 200);
  feed->End();
}

}  // namespace
}  // namespace pos::httpclient
