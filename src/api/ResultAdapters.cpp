/*
 * Turns the host's list callables into ModelCallbacks: each adapter's lambda owns the callable and
 * passes deliverList the member pointer of the list to hand over.
 */
#include "api/ResultAdapters.h"

#include <utility>

#include <velvomusic/api/ResultCodes.h>

#include "service/ModelFactory.h"
#include "service/MusicInspireModel.h"
#include "service/MusicSearchModel.h"

namespace velvo_api {
namespace {

template <typename Model, typename Item, typename Callback>
void deliverList(const Callback& callback, const std::shared_ptr<MusicModel>& model,
                 std::vector<Item> Model::*list) {
  if (!callback || !model) return;
  // Static, so the reference given to the host needs no list from the model.
  static const std::vector<Item> none;
  const auto* typed = dynamic_cast<const Model*>(model.get());
  // A model of another type has no such list: its success and code still arrive, with total forced
  // to 0.
  if (model->code == velvomusic::codes::kNotSent || typed == nullptr) {
    callback(model->success, model->code, 0, none);
    return;
  }
  callback(model->success, model->code, model->total, typed->*list);
}

}  // namespace

ModelCallback musicListAdapter(MusicListCallback callback) {
  return [held = std::move(callback)](const std::shared_ptr<MusicModel>& model) {
    deliverList(held, model, &MusicSearchModel::musics);
  };
}

ModelCallback inspireListAdapter(InspireListCallback callback) {
  return [held = std::move(callback)](const std::shared_ptr<MusicModel>& model) {
    deliverList(held, model, &MusicInspireModel::inspires);
  };
}

}  // namespace velvo_api
