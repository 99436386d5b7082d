// The hash that companion devices sign over their financial commits, checked against digests
// computed here from hand-written canonical texts with OpenSSL directly, and the stored
// envelope, which must hash to the same digest again.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

#include "service/financial/financial_commit.h"

namespace pos::service {
namespace {

// Hashes with OpenSSL directly, so the expected value does not lean on the code under test. The
// bytes are unsigned, which keeps b >> 4 within 0 to 15; 0xAF gives "af". The result is 64
// lowercase hex characters.
std::string Digest(const std::string& text) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), md);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : md) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// PayloadHash and OriginDeviceID hold values that Around does not write, so a canonical text that
// took either of them in would fail the comparison. The payload is passed on as raw text and may
// be invalid JSON, since nothing here parses it.
FinancialFeedCommit Commit(const std::string& payload) {
  FinancialFeedCommit c;
  c.SchemaVersion = 1;
  c.CommitID = "c-1";
  c.IdempotencyKey = "k-1";
  c.PayloadHash = "ignored";
  c.EventType = "cash_adjusted";
  c.OriginDeviceSequence = 7;
  c.PreviousCommitHash = "";
  c.BusinessDate = "2026-12-15";
  c.OccurredAt = "2026-12-15T09:30:00Z";
  c.Payload = payload;
  c.OriginDeviceID = "not-hashed";
  return c;
}

// The canonical text around a payload's canonical form, written out by hand.
std::string Around(const std::string& payload, const std::string& previous = "") {
  // Members stand in byte order of their names, and the payload goes in without quotes because it
  // is itself a JSON value. A member added to the signed set must be added here at its sorted
  // place.
  return "{\"businessDate\":\"2026-12-15\",\"commitId\":\"c-1\",\"eventType\":\"cash_adjusted\","
         "\"idempotencyKey\":\"k-1\",\"occurredAt\":\"2026-12-15T09:30:00Z\",\"originDeviceSequence\":7,"
         "\"payload\":" + payload + ",\"previousCommitHash\":\"" + previous + "\",\"schemaVersion\":1}";
}

TEST(FinancialCommitHash, MatchesDigestsOfHandWrittenCanonicalTexts) {
  struct Case {
    const char* name;
    std::string payload;    // as the device sent it
    std::string canonical;  // the payload's canonical form
  };
  const Case cases[] = {
      {"keys by byte, nested too", R"({"b":1,"a":{"z":true,"Z":null,"_":[3,{"y":1,"x":2}]}})",
       R"({"a":{"Z":null,"_":[3,{"x":2,"y":1}],"z":true},"b":1})"},
      {"white space dropped", "{ \"a\" :\n [ 1 , 2 ]\t}", R"({"a":[1,2]})"},
      {"numbers as written", R"({"a":1.0,"b":1e2,"c":-0,"d":12345678901234567890123})",
       R"({"a":1.0,"b":1e2,"c":-0,"d":12345678901234567890123})"},
      {"repeated name: last value", R"({"a":1,"a":2})", R"({"a":2})"},
      {"HTML characters escaped", R"({"n":"<b>&</b>"})", R"({"n":"\u003cb\u003e\u0026\u003c/b\u003e"})"},
      {"escapes decoded then rewritten", R"({"n":"\u003c\/\"\\\b\f\n\r\t\u0001\u001f"})",
       R"({"n":"\u003c/\"\\\b\f\n\r\t\u0001\u001f"})"},
      {"non-ASCII raw, line separators escaped", "{\"n\":\"caf\\u00e9 \xe2\x80\xa8 \xe2\x80\xa9 \xd8\xb4\"}",
       "{\"n\":\"caf\xc3\xa9 \\u2028 \\u2029 \xd8\xb4\"}"},
      {"invalid UTF-8 byte as an escape", "{\"n\":\"a\xff" "b\"}", R"({"n":"a\ufffdb"})"},
      {"surrogate pair and a lone one", R"({"n":"\ud83d\ude00 \ud800x"})", "{\"n\":\"\xf0\x9f\x98\x80 \xef\xbf\xbdx\"}"},
      {"bytewise order of non-ASCII names", "{\"\xc3\xa9\":1,\"z\":2,\"A\":3}", "{\"A\":3,\"z\":2,\"\xc3\xa9\":1}"},
      {"null payload", "null", "null"},
      {"array payload keeps order", "[3,1,2]", "[3,1,2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto commit = Commit(c.payload);
    // The text is compared as well as its digest because a text mismatch shows which character
    // differs, while a digest mismatch shows only that something does.
    EXPECT_EQ(FinancialCanonicalText(commit), Around(c.canonical));
    EXPECT_EQ(FinancialFeedCommitHash(commit), Digest(Around(c.canonical)));
  }
}

TEST(FinancialCommitHash, SignedMembersOnlyAndPreviousHashAsGiven) {
  auto a = Commit(R"({"x":1})");
  auto b = a;
  b.PayloadHash = "something else";
  b.OriginDeviceID = "another device";
  b.ServerSequence = 99;
  EXPECT_EQ(FinancialFeedCommitHash(a), FinancialFeedCommitHash(b));

  // The previous hash is hashed as given: its letter case changes the digest.
  a.PreviousCommitHash = "ABCDEF";
  b.PreviousCommitHash = "abcdef";
  EXPECT_EQ(FinancialFeedCommitHash(a), Digest(Around(R"({"x":1})", "ABCDEF")));
  EXPECT_NE(FinancialFeedCommitHash(a), FinancialFeedCommitHash(b));

  // Strings of the envelope are escaped like the payload's.
  auto c = Commit("{}");
  c.CommitID = "<id>";
  EXPECT_NE(FinancialCanonicalText(c).find(R"("commitId":"\u003cid\u003e")"), std::string::npos);
}

TEST(FinancialCommitHash, RefusesPayloadsThatAreNotJson) {
  // Among these are a trailing comma, a leading zero, a fraction without digits, an unknown escape
  // and text after the value. The hash must throw for them and not digest the text as it came.
  for (const char* payload : {"", "{", "{\"a\":1,}", "[1 2]", "01", "1.", "{\"a\":1} x", "\"\\x\"", "tru", "{'a':1}"}) {
    SCOPED_TRACE(payload);
    EXPECT_THROW(FinancialFeedCommitHash(Commit(payload)), RawJsonError);
  }
  // The brackets balance, so nesting one level beyond kMaxRawJsonDepth is the sole reason to
  // refuse.
  std::string deep(kMaxRawJsonDepth + 1, '[');
  deep += std::string(kMaxRawJsonDepth + 1, ']');
  EXPECT_THROW(FinancialFeedCommitHash(Commit(deep)), RawJsonError);
}

TEST(FinancialStoredEnvelope, KeepsThePayloadAsReceivedAndHashesTheSame) {
  auto c = Commit("{ \"z\" : 1.50 ,\n \"a\" : \"<x> & \xe2\x80\xa8\", \"a\": \"\\u00e9\" }");
  c.PreviousCommitHash = "abc";
  c.PayloadHash = "f00d";
  const std::string stored = FinancialStoredEnvelope(c);
  EXPECT_EQ(stored,
            "{\"businessDate\":\"2026-12-15\",\"commitId\":\"c-1\",\"eventType\":\"cash_adjusted\","
            "\"idempotencyKey\":\"k-1\",\"occurredAt\":\"2026-12-15T09:30:00Z\",\"originDeviceId\":\"not-hashed\","
            "\"originDeviceSequence\":7,"
            "\"payload\":{\"z\":1.50,\"a\":\"\\u003cx\\u003e \\u0026 \\u2028\",\"a\":\"\\u00e9\"},"
            "\"payloadHash\":\"f00d\",\"previousCommitHash\":\"abc\",\"schemaVersion\":1}");

  const RawJson parsed = ParseRawJson(stored);
  const auto again = ReadFinancialCommit(parsed, stored, EnvelopeMembers::kStored);
  EXPECT_EQ(again.OriginDeviceID, "");  // not an envelope member
  EXPECT_EQ(again.PayloadHash, "f00d");
  EXPECT_EQ(FinancialFeedCommitHash(again), FinancialFeedCommitHash(c));
}

TEST(FinancialEnvelopeReading, MembersByKindOfReading) {
  const std::string body =
      R"({"schemaVersion":1,"commitId":"c","idempotencyKey":"k","payloadHash":"h","eventType":"e",)"
      R"("originDeviceSequence":2,"previousCommitHash":"p","businessDate":"d","occurredAt":"t","payload":{"a": 1.0}})";
  const RawJson parsed = ParseRawJson(body);
  const auto c = ReadFinancialCommit(parsed, body, EnvelopeMembers::kExactly);
  EXPECT_EQ(c.OriginDeviceSequence, 2);
  // The payload is cut out as the body wrote it, with the space after the colon, and is not a
  // rewritten form.
  EXPECT_EQ(c.Payload, R"({"a": 1.0})");

  const std::string extra = R"({"commitId":"c","originDeviceId":"dev","serverSequence":5,"other":[1]})";
  const RawJson extraParsed = ParseRawJson(extra);
  EXPECT_THROW(ReadFinancialCommit(extraParsed, extra, EnvelopeMembers::kExactly), Error);
  // A feed reading takes the device and the server sequence, passes over the unknown "other", and
  // accepts that most envelope members are absent.
  const auto feed = ReadFinancialCommit(extraParsed, extra, EnvelopeMembers::kFeed);
  EXPECT_EQ(feed.OriginDeviceID, "dev");
  EXPECT_EQ(feed.ServerSequence, 5);

  // Types are strict: numbers and strings are not converted into each other, 1.0 is no integer,
  // and the last value is too large for 64 bits.
  for (const char* wrong : {R"({"commitId":1})", R"({"schemaVersion":"1"})", R"({"originDeviceSequence":1.0})",
                            R"({"originDeviceSequence":99999999999999999999})"}) {
    SCOPED_TRACE(wrong);
    const RawJson w = ParseRawJson(wrong);
    EXPECT_THROW(ReadFinancialCommit(w, wrong, EnvelopeMembers::kFeed), Error);
  }
}

TEST(FinancialTimes, ReadsRfc3339WithOptionalFraction) {
  std::string reason;
  // 09:30 at +04:00 is 05:30 in UTC, and .5 equals .500, so both texts name one instant.
  auto t = ParseRFC3339Strict("2026-12-15T09:30:00.5+04:00", &reason);
  ASSERT_TRUE(t) << reason;
  auto z = ParseRFC3339Strict("2026-12-15T05:30:00.500Z", &reason);
  ASSERT_TRUE(z) << reason;
  EXPECT_EQ(*t, *z);
  EXPECT_TRUE(ParseRFC3339Strict("2024-02-29T23:59:59-00:30", &reason));
  for (const char* bad : {"2026-12-15", "2026-12-15 09:30:00Z", "2026-12-15T09:30:00", "2026-13-01T00:00:00Z",
                          "2025-02-29T00:00:00Z", "2026-12-15T24:00:00Z", "2026-12-15T09:30:00.Z",
                          "2026-12-15T09:30:00+0400", "2026-12-15T09:30:00Zx", "yesterday"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseRFC3339Strict(bad, &reason));
    EXPECT_NE(reason.find("parsing time"), std::string::npos);
  }
}

}  // namespace
}  // namespace pos::service
