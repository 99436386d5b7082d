#pragma once
// A certificate authority made for one test: its certificate, and a server
// certificate it signed for 127.0.0.1 and localhost, as PEM files in a folder of
// the test's own. The server under test is told to trust the authority
// (RAVELTO_TEST_CA_FILE); nothing turns certificate checks off.
#include <filesystem>
#include <string>

namespace pos::test {

struct TestCertificates {
  std::string caFile;    // the authority's certificate
  std::string certFile;  // the server's certificate
  std::string keyFile;   // the server's private key
};

// Writes the files into folder. A second authority made the same way signs
// certificates that the first one's trust does not cover.
TestCertificates MakeTestCertificates(const std::filesystem::path& folder);

}  // namespace pos::test
