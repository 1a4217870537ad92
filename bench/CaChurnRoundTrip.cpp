// Calls over HTTPS while their CA file keeps changing: 20 calls in flight,
// each on a new TLS connection (the server closes after every answer), and
// the CA file rewritten in place every 0.25 s (the issuing CA among 150
// others, so a read takes a while). Every rewrite puts the roots aside; the
// next connections read them again. Prints the number of calls, how many
// failed, how many ran past the limit and the slowest call, in ms.
//
//   velvo_bench_ca_churn [seconds, default 20] [limit ms, default 10000]
//                        [other CAs in the file, default 150]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpRequest.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificateAuthority.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInFlight = 20;

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const long long limitMs = argc > 2 ? std::atoll(argv[2]) : 10000;
  const int otherCas = argc > 3 ? std::atoi(argv[3]) : 150;

  velvo_test::TempDir dir;
  velvo_test::TestCertificateAuthority issuing("Velvo Churn CA");
  std::string others;
  for (int i = 0; i < otherCas; ++i) {
    others += velvo_test::TestCertificateAuthority("Velvo Other CA " + std::to_string(i)).pem();
  }
  const std::string bundles[2] = {others + issuing.pem(), issuing.pem() + others};
  const std::string caFile = velvo_test::utf8(dir.path() / "roots.pem");
  velvo_test::writeFile(caFile, bundles[0]);

  const velvo_test::IssuedCertificate issued = issuing.issue("localhost");
  velvo_test::LocalHttpServer server(issued.certificate.get(), issued.key.get());
  server.server().set_keep_alive_max_count(1);
  server.server().Post("/answer", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"code":200})", "application/json");
  });
  server.start();
  const std::string url = server.url("/answer", "localhost");

  std::atomic<bool> running{true};
  std::thread rewriter([&] {
    for (int n = 1; running.load(); ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      velvo_test::writeFile(caFile, bundles[n % 2]);
    }
  });

  std::mutex guard;
  long long slowest = 0;
  int calls = 0, failed = 0, late = 0;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> callers;
  for (int t = 0; t < kInFlight; ++t) {
    callers.emplace_back([&] {
      while (Clock::now() < end) {
        const auto start = Clock::now();
        HttpUtils::HttpRequest request(url, HttpUtils::Post);
        request.caFile = caFile;
        request.params["keyword"] = "rain";
        bool ok = false;
        request.perform([&ok](bool succeeded, int code, const std::string&) { ok = succeeded && code == 200; });
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::lock_guard<std::mutex> lock(guard);
        ++calls;
        if (!ok) ++failed;
        if (took > limitMs) ++late;
        slowest = std::max(slowest, took);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  running = false;
  rewriter.join();
  std::printf("calls %d failed %d past-limit %d slowest-ms %lld\n", calls, failed, late, slowest);
  return 0;
}
