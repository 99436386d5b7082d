/*
 * Checks the security helpers through their public functions: secret encryption, the local key
 * file, PIN verifiers and hashes, tokens, and base64. The encryption tests take their key from an
 * environment variable held by a scoped guard, while the seed test moves into a temporary working
 * directory so that a real key file is created there. PIN verifiers are built here with OpenSSL
 * directly, which gives the parser and comparison an independent source of input. Refusals are
 * often matched by message, so changing an error text breaks these tests.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "security/base64.h"
#include "security/pin.h"
#include "security/secrets.h"
#include "security/token.h"

namespace pos::security {
namespace {

// The seed file lives under ./data of the working directory; these tests use
// POS_LOCAL_SECRET_KEY so they never touch a real data folder.
class SecretKeyEnv {
 public:
  // The variable belongs to the whole process and the destructor removes it instead of restoring
  // an older value. Guards must therefore not overlap: an inner one would take the key away from
  // the outer one when it ends.
  explicit SecretKeyEnv(const char* key) { setenv("POS_LOCAL_SECRET_KEY", key, 1); }
  ~SecretKeyEnv() { unsetenv("POS_LOCAL_SECRET_KEY"); }
};

TEST(SecretsTest, RoundTripWithFreshNonce) {
  SecretKeyEnv env("test-key-one");
  std::string a = EncryptSecret("device-token-123");
  std::string b = EncryptSecret("device-token-123");
  // Equal input must give different output, otherwise stored values would show which secrets are
  // the same.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("enc:v1:", 0), 0u);
  EXPECT_TRUE(IsEncryptedSecret(a));
  EXPECT_EQ(DecryptSecret(a), "device-token-123");
  EXPECT_EQ(DecryptSecret(b), "device-token-123");
}

TEST(SecretsTest, EmptyPlainAndAlreadyEncryptedPassThrough) {
  SecretKeyEnv env("test-key-one");
  EXPECT_EQ(EncryptSecret(""), "");
  EXPECT_EQ(DecryptSecret(""), "");
  std::string enc = EncryptSecret("x");
  // Encrypting an encrypted value returns it unchanged, so a caller may pass a stored value again
  // without wrapping it twice.
  EXPECT_EQ(EncryptSecret(enc), enc);
  // The prefix alone is not an encrypted value on either side.
  EXPECT_FALSE(IsEncryptedSecret("enc:v1:"));
  EXPECT_EQ(DecryptSecret("enc:v1:"), "enc:v1:");
  // A secret whose text is just the prefix is encrypted like other text and not mistaken for
  // finished output.
  EXPECT_TRUE(IsEncryptedSecret(EncryptSecret("enc:v1:")));
  EXPECT_EQ(DecryptSecret("plain-legacy-value"), "plain-legacy-value");
}

TEST(SecretsTest, AnotherKeyCannotDecrypt) {
  std::string enc;
  {
    // The inner scope ends the first guard before the second key is set; only the encrypted text
    // survives it.
    SecretKeyEnv env("test-key-one");
    enc = EncryptSecret("secret");
  }
  SecretKeyEnv env("test-key-two");
  try {
    DecryptSecret(enc);
    FAIL() << "decrypted under the wrong key";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("decrypt secret:", 0), 0u) << e.what();
  }
  // The inner handler checks the message and then rethrows, because EXPECT_THROW must still see
  // the exception. The payload here is valid base64 but only five bytes long, so it has to fail on
  // length; the payload after this block fails because "@" is not a base64 character.
  EXPECT_THROW(
      {
        try {
          DecryptSecret("enc:v1:" + Base64Encode("short", B64::StdRaw));
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "ciphertext too short");
          throw;
        }
      },
      std::exception);
  EXPECT_THROW(DecryptSecret("enc:v1:@@@"), std::exception);
}

TEST(SeedTest, CreatesOwnerOnlyKeyAndRefusesMalformedOne) {
  auto cwd = std::filesystem::current_path();
  // The process id keeps test processes that run at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("seed-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::string seed = loadOrCreateLocalSecretSeed();
  EXPECT_EQ(seed.size(), 43u);
  auto perms = std::filesystem::status(dir / "data" / "local_secret.key").permissions();
  // The mask drops the set-id and sticky bits, leaving mode 0600 for the file here and 0700 for
  // its folder below.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(dir / "data").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A second load reads the same seed.
  EXPECT_EQ(loadOrCreateLocalSecretSeed(), seed);
  // A line end added by hand makes it malformed: refuse rather than replace it.
  { std::ofstream(dir / "data" / "local_secret.key", std::ios::app) << "\n"; }
  EXPECT_THROW(loadOrCreateLocalSecretSeed(), std::exception);
  // Reads the raw bytes to prove that the refused load left the file as it was, added line end
  // included.
  std::ifstream in(dir / "data" / "local_secret.key");
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, seed + "\n");
  // An empty file is replaced by a new key.
  { std::ofstream(dir / "data" / "local_secret.key", std::ios::trunc); }
  EXPECT_EQ(loadOrCreateLocalSecretSeed().size(), 43u);
  // Leave the directory before deleting it, so that later tests do not run in a working directory
  // that is gone.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
}

// Returns four fields joined by "$": algorithm, iterations, salt and digest. Salt and digest
// lengths are free, which lets a test step just outside one limit while the other fields stay
// valid.
std::string MakeVerifier(const std::string& pin, int iterations, size_t saltLen, size_t digestLen) {
  std::string salt(saltLen, 's');
  std::string digest(digestLen, '\0');
  PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(digest.size()),
                    reinterpret_cast<unsigned char*>(digest.data()));
  return "pbkdf2_sha256$" + std::to_string(iterations) + "$" + Base64Encode(salt, B64::StdPadded) + "$" +
         Base64Encode(digest, B64::StdPadded);
}

// Turns the outcome into text: the empty string means the verifier was accepted, anything else is
// the parser's message.
std::string ParseError(const std::string& text) {
  try {
    parsePortablePINVerifier(text);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(PinTest, PortableVerifierBounds) {
  // The accepted cases sit on the limits and the refused ones a step beyond: 10000 iterations pass
  // and 9999 fail, an 8-byte salt passes and 7 fails, a 64-byte digest passes and 65 fails.
  EXPECT_EQ(ParseError(MakeVerifier("1234", 10000, 8, 16)), "");
  EXPECT_EQ(ParseError(MakeVerifier("1234", 1000000, 64, 64)), "");
  EXPECT_EQ(ParseError(MakeVerifier("1234", 9999, 16, 32)), "invalid PIN verifier iterations");
  EXPECT_EQ(ParseError(MakeVerifier("1234", 10000, 7, 32)), "invalid PIN verifier salt");
  EXPECT_EQ(ParseError(MakeVerifier("1234", 10000, 16, 65)), "invalid PIN verifier digest");
  EXPECT_EQ(ParseError("pbkdf2_sha1$10000$c2FsdHNhbHQ=$ZGlnZXN0ZGlnZXN0ZGlnZXN0"), "invalid PIN verifier format");
  EXPECT_EQ(ParseError("pbkdf2_sha256$10000$c2FsdHNhbHQ="), "invalid PIN verifier format");
  EXPECT_EQ(ParseError("pbkdf2_sha256$ten$c2FsdHNhbHQ=$ZGlnZXN0ZGlnZXN0ZGlnZXN0"), "invalid PIN verifier iterations");
  EXPECT_EQ(ParseError("pbkdf2_sha256$10000$%%%$ZGlnZXN0ZGlnZXN0ZGlnZXN0"), "invalid PIN verifier salt");
}

TEST(PinTest, ComparePortablePin) {
  std::string v = MakeVerifier("4821", 10000, 16, 32);
  EXPECT_NO_THROW(ComparePortablePIN(v, "4821"));
  auto err = [&](const std::string& pin) {
    try {
      ComparePortablePIN(v, pin);
      return std::string();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  // Only a well-formed PIN gets as far as "does not match". Three digits, seven digits or a letter
  // are refused earlier with another message.
  EXPECT_EQ(err("4822"), "PIN does not match");
  EXPECT_EQ(err("482"), "invalid PIN verifier");
  EXPECT_EQ(err("4821000"), "invalid PIN verifier");
  EXPECT_EQ(err("48a1"), "invalid PIN verifier");
  EXPECT_TRUE(IsPortablePINVerifier(v));
  EXPECT_FALSE(IsPortablePINVerifier("1234"));
}

TEST(PinTest, BcryptHashAndCompare) {
  std::string h = HashPIN("1234");
  EXPECT_TRUE(IsBcryptHash(h));
  // The prefix names bcrypt variant 2b with cost 10; changing the cost in HashPIN changes it.
  EXPECT_EQ(h.substr(0, 7), "$2b$10$");
  EXPECT_NO_THROW(ComparePIN(h, "1234"));
  EXPECT_THROW(ComparePIN(h, "1235"), std::exception);
  EXPECT_THROW(ComparePIN("not-a-hash", "1234"), std::exception);
  EXPECT_FALSE(IsBcryptHash("$"));
  // Four to six digits are valid. The PIN is text, so leading zeros count.
  EXPECT_TRUE(validPIN("0000"));
  EXPECT_TRUE(validPIN("123456"));
  EXPECT_FALSE(validPIN("123"));
  EXPECT_FALSE(validPIN("1234567"));
  EXPECT_FALSE(validPIN("12a4"));
}

TEST(TokenTest, FormatsAndHashes) {
  std::string at = GenerateToken("at");
  // 46 is three characters for "at_" plus 43 random ones. With an empty prefix the underscore goes
  // too, leaving 43.
  EXPECT_EQ(at.size(), 46u);
  EXPECT_EQ(at.substr(0, 3), "at_");
  EXPECT_EQ(at.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 3),
            std::string::npos);
  EXPECT_EQ(GenerateToken("").size(), 43u);
  EXPECT_NE(GenerateToken("rt"), GenerateToken("rt"));
  EXPECT_EQ(HashToken(at).size(), 64u);
  // The published SHA-256 test value for "abc", which fixes both the algorithm and the lower-case
  // hex form.
  EXPECT_EQ(HashToken("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TokenTest, NormalizeBearer) {
  // The scheme matches in any letter case and surrounding spaces are dropped, but a tab does not
  // separate scheme and token. Whatever does not fit gives an empty token, not an error.
  struct Case {
    const char* header;
    const char* token;
  } cases[] = {
      {"Bearer abc", "abc"},
      {"bearer abc", "abc"},
      {"BEARER abc", "abc"},
      {"  Bearer    abc  ", "abc"},
      {"Bearer\tabc", ""},
      {"abc", ""},
      {"Basic abc", ""},
      {"", ""},
      {"Bearer", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeBearerToken(c.header), c.token) << c.header;
}

TEST(Base64Test, StrictForms) {
  // The last six bits of "hi?" are all ones, index 63, which is "/" in the standard alphabet and
  // "_" in the URL one. This makes the input tell the two apart.
  EXPECT_EQ(Base64Encode("hi?", B64::StdPadded), "aGk/");
  EXPECT_EQ(Base64Encode("hi?>", B64::UrlRaw), "aGk_Pg");
  EXPECT_EQ(*Base64Decode("aGk_Pg", B64::UrlRaw), "hi?>");
  // Padding must agree with the chosen form in both directions: present where none belongs, or
  // absent where it is required, and decoding yields no value.
  EXPECT_FALSE(Base64Decode("aGk_Pg==", B64::UrlRaw));
  EXPECT_FALSE(Base64Decode("aGk_Pg", B64::UrlPadded));
  EXPECT_EQ(*Base64Decode("aGk/Pg==", B64::StdPadded), "hi?>");
}

}  // namespace
}  // namespace pos::security
