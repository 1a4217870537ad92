// Cost of reading a catalogue answer into its model against a bare parse.
//
// BareParse: JsonCpp's classic reader on a search answer of 1,000 tracks
// with tags. SearchModel: createModel of the same body, a MusicSearchModel
// with every track read and one cache query per track (a tenth of them
// cached, in a temporary music directory). The ratio of the two is what
// the model adds to the parse.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cache/CachePath.h"
#include "service/ModelFactory.h"
#include "service/ModelKind.h"
#include "service/MusicSearchModel.h"

namespace {

constexpr int kTracks = 1000;

std::string tags(const char* prefix, int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) {
    if (i) text += ",";
    text += "{\"code\":\"" + std::string(prefix) + std::to_string(i) + "\",\"count\":" +
            std::to_string(i * 7) + ",\"name\":\"" + prefix + " tag " + std::to_string(i) + "\"}";
  }
  return text + "]";
}

std::string searchAnswer() {
  std::string body = "{\"code\":200,\"message\":\"success\",\"data\":{\"total\":4821,\"musics\":[";
  for (int i = 0; i < kTracks; ++i) {
    if (i) body += ",";
    body += "{\"id\":" + std::to_string(100000 + i) + ",\"resId\":\"RES" + std::to_string(i) +
            "\",\"duration\":" + std::to_string(120 + i % 200) +
            ",\"displayTitle\":\"Track number " + std::to_string(i) +
            "\",\"displayTitleCn\":\"\xE9\x9B\xA8\xE5\xA4\xA9 " + std::to_string(i) +
            "\",\"assetFormat\":\"mp3\",\"displayArtistFullname\":\"Artist " + std::to_string(i % 50) +
            "\",\"originalResourceReleaseDate\":\"2021-03-04\","
            "\"ossPreview\":\"https://cdn.example/preview/" + std::to_string(i) + ".mp3\","
            "\"ossMp3\":\"https://cdn.example/full/" + std::to_string(i) + ".mp3\","
            "\"ossWaveJpg\":\"https://cdn.example/wave/" + std::to_string(i) + ".jpg\","
            "\"bpm\":" + std::to_string(80 + i % 60) + ",\"size\":" + std::to_string(3000000 + i) +
            ",\"hz\":44100,\"musicType\":1,\"genres\":" + tags("genre", 2) +
            ",\"keywords\":" + tags("keyword", 3) + ",\"moods\":" + tags("mood", 2) + "}";
  }
  return body + "]}}\n";
}

const std::string& answer() {
  static const std::string body = searchAnswer();
  return body;
}

// A music directory holding every tenth track, removed at exit.
class BenchCache {
 public:
  BenchCache() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velvo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    for (int i = 0; i < kTracks; i += 10) {
      std::ofstream(root / (std::to_string(100000 + i) + ".mp3")) << "x";
    }
    velvo_cache::setMusicDirectory(root.string() + "/");
  }
  ~BenchCache() {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }

 private:
  std::filesystem::path root;
};

void BareParse(benchmark::State& state) {
  for (auto _ : state) {
    Json::Reader reader;
    Json::Value root;
    benchmark::DoNotOptimize(reader.parse(answer(), root, true));
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(answer().size()));
}
BENCHMARK(BareParse)->Unit(benchmark::kMillisecond);

void SearchModel(benchmark::State& state) {
  static BenchCache cache;
  std::size_t cached = 0;
  for (auto _ : state) {
    const auto model = createModel(ModelKind::Search, true, answer());
    const auto& search = static_cast<const MusicSearchModel&>(*model);
    cached = 0;
    for (const MusicItem& item : search.musics) cached += item.cached ? 1 : 0;
    benchmark::DoNotOptimize(model);
  }
  if (cached != kTracks / 10) state.SkipWithError("cache flags are wrong");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(answer().size()));
}
BENCHMARK(SearchModel)->Unit(benchmark::kMillisecond);

// Prints each run and keeps the mean real time of the two, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      const std::string name = run.benchmark_name();
      if (name.rfind("BareParse", 0) == 0) bare = run.GetAdjustedRealTime();
      if (name.rfind("SearchModel", 0) == 0) model = run.GetAdjustedRealTime();
    }
  }
  double bare = 0;
  double model = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.bare > 0 && reporter.model > 0) {
    std::printf("\nanswer of %d tracks, %zu bytes: bare parse %.3f ms, search model %.3f ms, "
                "ratio %.2f (goal 1.50)\n",
                kTracks, answer().size(), reporter.bare, reporter.model,
                reporter.model / reporter.bare);
  }
  benchmark::Shutdown();
  return 0;
}
