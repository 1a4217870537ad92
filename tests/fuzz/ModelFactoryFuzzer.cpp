// Answer bytes into the model factory, for every kind. The first byte picks
// the kind (the four answer kinds, the plain kind and two unknown values)
// and the transport's flag; the rest is the body. Nothing but the model may
// come out: no exception, the class and kind the request asked for, the
// body kept byte for byte by a parsed model and untouched by a plain one,
// the flag as given, and list entries that were not empty.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "service/ModelFactory.h"
#include "service/ModelKind.h"
#include "service/MusicDownloadModel.h"
#include "service/MusicInspireModel.h"
#include "service/MusicSearchModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const int kKinds[] = {ModelKind::Plain,  ModelKind::Search,      ModelKind::Download,
                               ModelKind::Inspire, ModelKind::ViewInspire, 7, -1};
  const int kind = kKinds[(data[0] >> 1) % (sizeof(kKinds) / sizeof(kKinds[0]))];
  const bool success = (data[0] & 1) != 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::shared_ptr<MusicModel> model = createModel(kind, success, body);
  VELVO_FUZZ_CHECK(model != nullptr);
  VELVO_FUZZ_CHECK(model->success == success);
  if (kind < ModelKind::Search || kind > ModelKind::ViewInspire) {
    VELVO_FUZZ_CHECK(model->kind == ModelKind::Plain);
    VELVO_FUZZ_CHECK(model->code == -1 && model->response.empty() && model->message.empty());
    return 0;
  }
  VELVO_FUZZ_CHECK(model->kind == kind);
  VELVO_FUZZ_CHECK(model->response == body);
  VELVO_FUZZ_CHECK(model->code != -10);

  switch (kind) {
    case ModelKind::Search:
    case ModelKind::ViewInspire: {
      const auto* search = dynamic_cast<const MusicSearchModel*>(model.get());
      VELVO_FUZZ_CHECK(search != nullptr);
      VELVO_FUZZ_CHECK((dynamic_cast<const MusicViewInspireModel*>(model.get()) != nullptr) ==
                       (kind == ModelKind::ViewInspire));
      VELVO_FUZZ_CHECK(search->musics.size() <= body.size());
      break;
    }
    case ModelKind::Inspire: {
      const auto* inspire = dynamic_cast<const MusicInspireModel*>(model.get());
      VELVO_FUZZ_CHECK(inspire != nullptr);
      VELVO_FUZZ_CHECK(inspire->inspires.size() <= body.size());
      break;
    }
    case ModelKind::Download: {
      const auto* download = dynamic_cast<const MusicDownloadModel*>(model.get());
      VELVO_FUZZ_CHECK(download != nullptr);
      // A byte that is not UTF-8 becomes U+FFFD, three bytes: the most a
      // repaired text can grow.
      VELVO_FUZZ_CHECK(download->downloadUrl.size() <= 3 * body.size());
      break;
    }
  }
  return 0;
}
