// HTTPS verified against a CA file the caller names instead of the system's
// roots: a private CA issues the server's certificate, and the file holds
// that CA, another one, nothing usable, or is missing. The roots of a file
// are read once and shared by every connection; TLS sessions are shared by
// transfers of the same file, so a new connection resumes, and never by
// transfers of different files.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "http/FileRequest.h"
#include "http/HttpRequest.h"
#include "http/TrustSource.h"
#include "support/GatewayPool.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"

namespace {

using velvo_test::LocalHttpServer;
using velvo_test::TestCertificateAuthority;

constexpr const char* kAnswer = R"({"code":0,"msg":"ok"})";

// A TLS server whose certificate `ca` issued for `name`, answering a POST
// at /answer and a file at /track.mp3.
std::unique_ptr<LocalHttpServer> serverCertifiedBy(const TestCertificateAuthority& ca, const std::string& name,
                                                   const std::string& track) {
  const velvo_test::IssuedCertificate issued = ca.issue(name);
  auto server = std::make_unique<LocalHttpServer>(issued.certificate.get(), issued.key.get());
  server->server().Post("/answer", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kAnswer, "application/json");
  });
  server->server().Get("/track.mp3", [track](const httplib::Request&, httplib::Response& response) {
    response.set_content(track, "audio/mpeg");
  });
  server->start();
  return server;
}

struct Outcome {
  int calls = 0;
  bool success = false;
  int code = 0;
  std::string body;
};

Outcome post(const std::string& url, const std::string& caFile) {
  HttpUtils::HttpRequest request(url, HttpUtils::Post);
  request.setHeader("Content-Type", "application/json");
  request.params["keyword"] = "rain";
  request.caFile = caFile;
  Outcome outcome;
  request.perform([&outcome](bool succeeded, int code, const std::string& body) {
    ++outcome.calls;
    outcome.success = succeeded;
    outcome.code = code;
    outcome.body = body;
  });
  return outcome;
}

struct Downloaded {
  bool success = false;
  int code = 0;
};

// Each download opens a connection of its own and closes it afterwards.
Downloaded download(const std::string& url, const std::string& path, const std::string& caFile) {
  HttpUtils::FileRequest request(7, url, path);
  request.caFile = caFile;
  request.perform();
  return {request.success, request.code};
}

std::string trackBytes() {
  std::string bytes(64 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// IntermediateAlone: the server's certificate comes from an intermediate
// CA, which the root issued; the file holds the intermediate and not the root.
enum class FileHolds {
  IssuingCa,
  OtherCa,
  IssuingCaAmongOthers,
  IntermediateAlone,
  NothingUsable,
  Nothing,
  NoFile,
  Fifo,
};

struct Case {
  const char* name;
  FileHolds file;
  const char* certifiedName;  // the name in the server's certificate
  int refusal;                // 0: accepted; else libcurl's code
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"IssuingCaTrusted", FileHolds::IssuingCa, "localhost", 0},
    {"IssuingCaAmongOthers", FileHolds::IssuingCaAmongOthers, "localhost", 0},
    {"IntermediateAloneTrusted", FileHolds::IntermediateAlone, "localhost", 0},
    {"OtherCaRefused", FileHolds::OtherCa, "localhost", CURLE_PEER_FAILED_VERIFICATION},
    {"WrongHostNameRefused", FileHolds::IssuingCa, "elsewhere.invalid", CURLE_PEER_FAILED_VERIFICATION},
    {"FileWithoutCertificate", FileHolds::NothingUsable, "localhost", CURLE_SSL_CACERT_BADFILE},
    {"EmptyFile", FileHolds::Nothing, "localhost", CURLE_SSL_CACERT_BADFILE},
    {"MissingFile", FileHolds::NoFile, "localhost", CURLE_SSL_CACERT_BADFILE},
#if !defined(_WIN32)
    // Nobody writes to it: reading it as a bundle would wait for good.
    {"FifoRefusedWithoutWaiting", FileHolds::Fifo, "localhost", CURLE_SSL_CACERT_BADFILE},
#endif
};

class CaFileTrust : public ::testing::TestWithParam<Case> {
 protected:
  CaFileTrust()
      : issuingCa("Velvo Private CA"),
        otherCa("Velvo Other CA"),
        thirdCa("Velvo Third CA"),
        intermediateCa("Velvo Intermediate CA", issuingCa) {
    // Roots and sessions of earlier tests in this process are not ours.
    HttpUtils::TrustSource::forgetAll();
    caFile = velvo_test::utf8(dir.path() / "roots.pem");
    switch (GetParam().file) {
      case FileHolds::IssuingCa: velvo_test::writeFile(caFile, issuingCa.pem()); break;
      case FileHolds::OtherCa: velvo_test::writeFile(caFile, otherCa.pem()); break;
      case FileHolds::IssuingCaAmongOthers:
        velvo_test::writeFile(caFile, otherCa.pem() + "\n" + issuingCa.pem() + thirdCa.pem());
        break;
      case FileHolds::IntermediateAlone: velvo_test::writeFile(caFile, intermediateCa.pem()); break;
      case FileHolds::NothingUsable: velvo_test::writeFile(caFile, "-----BEGIN NOTHING-----\nAAAA\n"); break;
      case FileHolds::Nothing: velvo_test::writeFile(caFile, ""); break;
      case FileHolds::NoFile: break;
      case FileHolds::Fifo:
#if !defined(_WIN32)
        if (::mkfifo(caFile.c_str(), 0600) != 0) std::abort();
#endif
        break;
    }
    const bool byIntermediate = GetParam().file == FileHolds::IntermediateAlone;
    server = serverCertifiedBy(byIntermediate ? intermediateCa : issuingCa, GetParam().certifiedName, track);
  }
  void SetUp() override { velvo_test::emptyGatewayPool(); }

  velvo_test::TempDir dir;
  TestCertificateAuthority issuingCa;
  TestCertificateAuthority otherCa;
  TestCertificateAuthority thirdCa;
  TestCertificateAuthority intermediateCa;
  std::string caFile;
  const std::string track = trackBytes();
  std::unique_ptr<LocalHttpServer> server;
};

TEST_P(CaFileTrust, JsonRequest) {
  const Outcome outcome = post(server->url("/answer", "localhost"), caFile);
  EXPECT_EQ(outcome.calls, 1);
  if (GetParam().refusal == 0) {
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.body, kAnswer);
    EXPECT_EQ(server->requests().size(), 1u);
  } else {
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, GetParam().refusal);
    EXPECT_TRUE(outcome.body.empty());
    EXPECT_TRUE(server->requests().empty());
  }
}

TEST_P(CaFileTrust, Download) {
  const std::filesystem::path destination = dir.path() / "7.mp3";
  const Downloaded request =
      download(server->url("/track.mp3", "localhost"), velvo_test::utf8(destination), caFile);
  if (GetParam().refusal == 0) {
    EXPECT_TRUE(request.success);
    EXPECT_TRUE(velvo_test::readFile(destination) == track) << "the file differs from what was served";
  } else {
    EXPECT_FALSE(request.success);
    EXPECT_EQ(request.code, GetParam().refusal);
    EXPECT_TRUE(server->requests().empty());
    EXPECT_FALSE(std::filesystem::exists(destination));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "7.mp3.tempfile"));
}

// The roots read from a file anchor a chain at any certificate of it, an
// intermediate's too, on their own: libcurl's setup of a connection is
// not counted on to say so.
TEST(CaFileRoots, AnIntermediateOfTheFileAnchorsTheChainsItIssued) {
  velvo_test::TempDir dir;
  const TestCertificateAuthority root("Velvo Root CA");
  const TestCertificateAuthority intermediate("Velvo Intermediate CA", root);
  const velvo_test::IssuedCertificate leaf = intermediate.issue("localhost");
  const std::string caFile = velvo_test::utf8(dir.path() / "intermediate.pem");
  velvo_test::writeFile(caFile, intermediate.pem());
  HttpUtils::TrustSource source(caFile);
  X509_STORE* roots = source.roots();
  ASSERT_NE(roots, nullptr);
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(X509_STORE_CTX_init(context, roots, leaf.certificate.get(), nullptr), 1);
  EXPECT_EQ(X509_verify_cert(context), 1)
      << X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
  X509_STORE_CTX_free(context);
  X509_STORE_free(roots);
}

INSTANTIATE_TEST_SUITE_P(Files, CaFileTrust, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class SharedTrust : public ::testing::Test {
 protected:
  SharedTrust() : ca("Velvo Shared CA") {
    HttpUtils::TrustSource::forgetAll();
    caFile = velvo_test::utf8(dir.path() / "roots.pem");
    velvo_test::writeFile(caFile, ca.pem());
    server = serverCertifiedBy(ca, "localhost", track);
  }

  std::string url() const { return server->url("/track.mp3", "localhost"); }
  std::string destination(int n) const { return velvo_test::utf8(dir.path() / (std::to_string(n) + ".mp3")); }

  velvo_test::TempDir dir;
  TestCertificateAuthority ca;
  std::string caFile;
  const std::string track = trackBytes();
  std::unique_ptr<LocalHttpServer> server;
};

TEST_F(SharedTrust, NewConnectionsResumeTheFirstSession) {
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(download(url(), destination(n), caFile).success) << "download " << n;
  EXPECT_EQ(server->fullHandshakes(), 1);
  EXPECT_EQ(server->resumedSessions(), 2);
}

TEST_F(SharedTrust, SessionsNeverCrossCaFiles) {
  // The same roots under another name: a source of its own.
  const std::string sameRoots = velvo_test::utf8(dir.path() / "same-roots.pem");
  velvo_test::writeFile(sameRoots, ca.pem());
  ASSERT_TRUE(download(url(), destination(0), caFile).success);
  ASSERT_TRUE(download(url(), destination(1), sameRoots).success);
  EXPECT_EQ(server->fullHandshakes(), 2);
  EXPECT_EQ(server->resumedSessions(), 0);
}

TEST_F(SharedTrust, RootsAreReadOnceThenKept) {
  ASSERT_TRUE(download(url(), destination(0), caFile).success);
  // Spoilt in place, its size and time kept: the roots read stay in force...
  const std::filesystem::path file = std::filesystem::u8path(caFile);
  const auto written = std::filesystem::last_write_time(file);
  velvo_test::writeFile(caFile, std::string(std::filesystem::file_size(file), 'x'));
  std::filesystem::last_write_time(file, written);
  EXPECT_TRUE(download(url(), destination(1), caFile).success);
  // ...until they are read again.
  HttpUtils::TrustSource::forgetAll();
  const Downloaded again = download(url(), destination(2), caFile);
  EXPECT_FALSE(again.success);
  EXPECT_EQ(again.code, CURLE_SSL_CACERT_BADFILE);
}

TEST_F(SharedTrust, RemovedFileIsRefusedOnTheNextTransfer) {
  ASSERT_TRUE(download(url(), destination(0), caFile).success);
  std::filesystem::remove(std::filesystem::u8path(caFile));
  const Downloaded refused = download(url(), destination(1), caFile);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.code, CURLE_SSL_CACERT_BADFILE);
  EXPECT_EQ(server->resumedSessions(), 0);
}

TEST_F(SharedTrust, ChangedFileIsReadAgainWithoutTheOldSessions) {
  ASSERT_TRUE(download(url(), destination(0), caFile).success);
  // The file now names another CA; its time moves on, as a rewrite's does.
  const TestCertificateAuthority replacement("Velvo Replacement CA");
  const auto written = std::filesystem::last_write_time(std::filesystem::u8path(caFile));
  velvo_test::writeFile(caFile, replacement.pem());
  std::filesystem::last_write_time(std::filesystem::u8path(caFile), written + std::chrono::seconds(5));

  // The old server is refused: neither its roots nor its session survive.
  const Downloaded refused = download(url(), destination(1), caFile);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(server->resumedSessions(), 0);
  const auto replacementServer = serverCertifiedBy(replacement, "localhost", track);
  EXPECT_TRUE(download(replacementServer->url("/track.mp3", "localhost"), destination(2), caFile).success);
}

// A file rewritten over and over (each version whole, put in place by a
// rename) while calls run on many threads: every call is verified against
// one whole version, none is refused for a file caught half read, and the
// last version is the one in force afterwards.
TEST_F(SharedTrust, AFileReplacedWhileCallsRunNeverRefusesThem) {
  std::string others;
  for (int i = 0; i < 20; ++i) others += TestCertificateAuthority("Velvo Churn CA " + std::to_string(i)).pem();
  const std::string versions[2] = {others + ca.pem(), ca.pem() + others};
  const std::filesystem::path file = std::filesystem::u8path(caFile);
  std::atomic<bool> calling{true};
  std::thread rewriter([&] {
    for (int n = 0; calling.load(); ++n) {
      const std::filesystem::path next = file.string() + ".next";
      velvo_test::writeFile(next, versions[n % 2]);
      std::error_code ignored;
      std::filesystem::last_write_time(
          next, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(n), ignored);
      // Windows refuses the rename while a reader has the file open: the
      // next round tries again.
      std::error_code busy;
      std::filesystem::rename(next, file, busy);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::atomic<int> refused{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 8; ++i) {
        const Outcome outcome = post(server->url("/answer", "localhost"), caFile);
        if (outcome.calls != 1 || !outcome.success) ++refused;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  calling = false;
  rewriter.join();
  EXPECT_EQ(refused.load(), 0);
  // Now a file without the issuing CA: the next call reads it and refuses.
  velvo_test::writeFile(caFile, others);
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_FALSE(post(server->url("/answer", "localhost"), caFile).success);
}

}  // namespace

namespace {

// A kept handle whose connection was refused under one trust verifies its
// next connection against the roots of that call, not of the first.
TEST_F(SharedTrust, AHandleRefusedUnderOneTrustVerifiesTheNextUnderItsOwn) {
  velvo_test::emptyGatewayPool();
  const std::string address = server->url("/answer", "localhost");
  EXPECT_EQ(post(address, "").code, CURLE_PEER_FAILED_VERIFICATION);
  const Outcome trusted = post(address, caFile);
  EXPECT_TRUE(trusted.success) << trusted.code;
}

// A connection kept open after a call of one trust never carries a call of
// another: the system's roots still refuse the private CA's server.
TEST_F(SharedTrust, AKeptConnectionNeverCarriesACallOfOtherTrust) {
  velvo_test::emptyGatewayPool();
  const std::string address = server->url("/answer", "localhost");
  ASSERT_TRUE(post(address, caFile).success);
  EXPECT_EQ(post(address, "").code, CURLE_PEER_FAILED_VERIFICATION);
  // The CA file's own calls still find their connection.
  const std::size_t connections = server->requests().size();
  ASSERT_TRUE(post(address, caFile).success);
  ASSERT_EQ(server->requests().size(), connections + 1);
  EXPECT_EQ(server->requests().back().remotePort, server->requests().front().remotePort);
}

// The key exchange a transfer negotiates, as the server's side of the
// connection reports it. The server lists P-384 first but takes the
// client's choice among the groups it speaks: X25519, when the library
// offers it first; and a server without X25519 still gets a group the
// library keeps offering.
struct GroupCase {
  const char* name;
  const char* serverGroups;
  int negotiated;  // the OpenSSL NID
};

const GroupCase kGroupCases[] = {
    {"X25519WhereTheServerHasIt", "P-384:P-256:X25519", NID_X25519},
    {"P384WhereTheServerHasNothingElse", "P-384", NID_secp384r1},
};

void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

class KeyExchange : public ::testing::TestWithParam<GroupCase> {
 protected:
  KeyExchange() : ca("Velvo Group CA") {
    HttpUtils::TrustSource::forgetAll();
    caFile = velvo_test::utf8(dir.path() / "roots.pem");
    velvo_test::writeFile(caFile, ca.pem());
    const velvo_test::IssuedCertificate issued = ca.issue("localhost");
    server = std::make_unique<LocalHttpServer>(issued.certificate.get(), issued.key.get());
    auto* secure = dynamic_cast<httplib::SSLServer*>(&server->server());
    if (secure == nullptr || SSL_CTX_set1_groups_list(secure->ssl_context(), GetParam().serverGroups) != 1) {
      std::abort();
    }
    auto note = [this](const httplib::Request& request) {
      const long group = SSL_get_negotiated_group(const_cast<SSL*>(request.ssl));
      std::lock_guard<std::mutex> lock(mutex);
      groups.push_back(static_cast<int>(group));
    };
    server->server().Post("/answer", [note](const httplib::Request& request, httplib::Response& response) {
      note(request);
      response.set_content(kAnswer, "application/json");
    });
    server->server().Get("/track.mp3", [this, note](const httplib::Request& request, httplib::Response& response) {
      note(request);
      response.set_content(track, "audio/mpeg");
    });
    server->start();
  }
  void SetUp() override { velvo_test::emptyGatewayPool(); }

  std::vector<int> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return groups;
  }

  velvo_test::TempDir dir;
  TestCertificateAuthority ca;
  std::string caFile;
  const std::string track = trackBytes();
  std::unique_ptr<LocalHttpServer> server;
  std::mutex mutex;  // guards groups; the server's workers
  std::vector<int> groups;
};

TEST_P(KeyExchange, GatewayCallAndDownloadNegotiateTheGroup) {
  const Outcome call = post(server->url("/answer", "localhost"), caFile);
  ASSERT_TRUE(call.success) << call.code;
  const Downloaded file =
      download(server->url("/track.mp3", "localhost"), velvo_test::utf8(dir.path() / "7.mp3"), caFile);
  ASSERT_TRUE(file.success) << file.code;
  const std::vector<int> groups = seen();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], GetParam().negotiated) << "gateway call: " << OBJ_nid2sn(groups[0]);
  EXPECT_EQ(groups[1], GetParam().negotiated) << "download: " << OBJ_nid2sn(groups[1]);
}

INSTANTIATE_TEST_SUITE_P(Groups, KeyExchange, ::testing::ValuesIn(kGroupCases),
                         [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

}  // namespace
