// A host of another standard library: built with Clang and libc++ while the
// library is built with GCC and libstdc++, it uses the header-only C++ face
// (velvomusic.hpp), so only C types cross into the library. Searches the
// catalogue and inspiration collections of the gateway named by the
// arguments, checks the answers arrive as the face's std:: records (in
// namespace velvomusic, beside records of this host's own of the same
// names), and that every callable handed over is let go.
//   libcxx_host GATEWAY_URL ACCESS_KEY_ID
// The secret comes from VELVO_SECRET_ACCESS_KEY (not from the command line,
// where every process could read it). Exits 0 when every step passed.
#include <velvomusic/velvomusic.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if !defined(_LIBCPP_VERSION)
#error "this host is meant to be built with libc++"
#endif

// The host's own records, named as the face's: the face keeps its own in
// namespace velvomusic.
struct MusicItem {
  int hostsOwn = 0;
};
enum class PlaybackState { Mine };

namespace {

// An answer handed over from a worker thread.
template <typename Item>
struct ListAnswer {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool success = false;
  int code = 0;
  int total = 0;
  std::vector<Item> items;

  bool wait() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [this] { return done; });
  }
  std::function<void(bool, int, int, const std::vector<Item>&)> callback(std::shared_ptr<int> token) {
    return [this, token](bool ok, int answerCode, int answerTotal, const std::vector<Item>& list) {
      std::lock_guard<std::mutex> lock(mutex);
      success = ok;
      code = answerCode;
      total = answerTotal;
      items = list;
      done = true;
      changed.notify_all();
    };
  }
};

int fail(const char* step, int code) {
  std::printf("libc++ host: %s failed (code %d: %s)\n", step, code,
              velvomusic::c::codeText(code).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::getenv("VELVO_SECRET_ACCESS_KEY") == nullptr) {
    std::printf("usage: VELVO_SECRET_ACCESS_KEY=... libcxx_host GATEWAY_URL ACCESS_KEY_ID\n");
    return 2;
  }
  using velvomusic::c::Wrapper;
  if (Wrapper::version() != VELVOMUSIC_VERSION) return fail("version", static_cast<int>(Wrapper::version()));
  velvomusic::GatewayConfig config;
  config.baseUrl = argv[1];
  config.region = "cn-north-1";
  config.serviceName = "velvolibcxx01";
  config.accessKeyId = argv[2];
  config.secretAccessKey = std::getenv("VELVO_SECRET_ACCESS_KEY");
  if (!Wrapper::configureGateway(config)) return fail("configureGateway", 0);
  const velvomusic::GatewayInfo info = Wrapper::gatewayInfo();
  if (info.baseUrl != config.baseUrl || info.baseUrlSource != velvomusic::GatewaySource::Host ||
      !info.secretSet) {
    return fail("gatewayInfo", 0);
  }
  Wrapper wrapper;
  if (!wrapper.valid()) return fail("create", 0);

  // The token's count shows whether the library still holds a callable.
  auto token = std::make_shared<int>(0);
  ListAnswer<velvomusic::MusicItem> search;
  velvomusic::MusicSearchParams params;
  params.page = 1;
  params.perpage = 5;
  int status = wrapper.searchMusic(params, search.callback(token));
  if (status != VELVO_ACCEPTED) return fail("searchMusic (refused)", status);
  if (!search.wait()) return fail("searchMusic (no answer)", 0);
  if (!search.success || search.items.empty()) return fail("searchMusic", search.code);
  std::printf("libc++ host: search found %zu of %d tracks; first %lld \"%s\" (%s, %d s, %zu genres)\n",
              search.items.size(), search.total, static_cast<long long>(search.items[0].id),
              search.items[0].displayTitle.c_str(), search.items[0].assetFormat.c_str(),
              search.items[0].duration, search.items[0].genres.size());

  ListAnswer<velvomusic::InspireItem> inspire;
  status = wrapper.searchInspire(1, 5, "", "127.0.0.1", inspire.callback(token));
  if (status != VELVO_ACCEPTED) return fail("searchInspire (refused)", status);
  if (!inspire.wait()) return fail("searchInspire (no answer)", 0);
  if (!inspire.success || inspire.items.empty()) return fail("searchInspire", inspire.code);
  ListAnswer<velvomusic::MusicItem> view;
  status = wrapper.viewInspire(1, 5, inspire.items[0].id, view.callback(token));
  if (status != VELVO_ACCEPTED) return fail("viewInspire (refused)", status);
  if (!view.wait()) return fail("viewInspire (no answer)", 0);
  if (!view.success) return fail("viewInspire", view.code);
  std::printf("libc++ host: collection %lld \"%s\" holds %d tracks\n",
              static_cast<long long>(inspire.items[0].id), inspire.items[0].title.c_str(), view.total);

  // A worker lets go of its callable just after the call; give it a moment (up to a minute).
  for (int i = 0; i < 6000 && token.use_count() > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (token.use_count() != 1) return fail("release of the callables", static_cast<int>(token.use_count()));
  std::printf("libc++ host: ok\n");
  return 0;
}
