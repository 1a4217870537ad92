// Peak memory of reading one catalogue answer into its model, against the
// answer's size. The answer amplifies as much as JSON can: a search answer
// of N MB of the smallest tracks, {"musics":[{"id":1},{"id":1},...]}
// (or, with "numbers", a list of bare numbers). Run once per size, each in
// a fresh process, since the peak is the process's own:
//
//   velvo_bench_answer_memory <megabytes> [tracks|numbers]
//
// Prints the answer's size, the resident peak before and after the parse,
// the growth and its ratio to the size, and how many tracks the model
// kept. Build without sanitizers: they multiply every allocation.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "service/ModelFactory.h"
#include "service/ModelKind.h"
#include "service/MusicSearchModel.h"

namespace {

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string answer(std::size_t bytes, bool numbers) {
  const std::string head = R"({"code":200,"data":{"total":1,"musics":[)";
  const std::string item = numbers ? "1," : R"({"id":1},)";
  std::string body;
  body.reserve(bytes + 64);
  body += head;
  while (body.size() + item.size() + 3 < bytes) body += item;
  body += numbers ? "1" : R"({"id":1})";
  body += "]}}";
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 9.0;
  const bool numbers = argc > 2 && std::string(argv[2]) == "numbers";
  const auto bytes = static_cast<std::size_t>(megabytes * 1000 * 1000);
  std::string body = answer(bytes, numbers);
  // Touch it all, so the body itself is in the peak before the parse.
  volatile char sink = 0;
  for (std::size_t i = 0; i < body.size(); i += 4096) sink = static_cast<char>(sink ^ body[i]);
  const long before = peakKilobytes();
  std::shared_ptr<MusicModel> model = createModel(ModelKind::Search, true, body);
  const long after = peakKilobytes();
  const auto* search = dynamic_cast<const MusicSearchModel*>(model.get());
  const double growth = static_cast<double>(after - before) * 1024.0;
  std::printf("answer %zu bytes, peak before %ld KiB after %ld KiB, growth %.0f bytes = %.2fx the answer, "
              "code %d, tracks kept %zu\n",
              body.size(), before, after, growth, growth / static_cast<double>(body.size()),
              model ? model->code : 0, search != nullptr ? search->musics.size() : 0);
  return 0;
}
