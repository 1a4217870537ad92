/*
 * Picks the model class for a request kind and fills it from the answer, or makes an unparsed
 * placeholder for a request that got no answer.
 */
#include "service/ModelFactory.h"

#include <velvomusic/api/ResultCodes.h>

#include "service/ModelKind.h"
#include "service/MusicDownloadModel.h"
#include "service/MusicInspireModel.h"
#include "service/MusicSearchModel.h"

std::shared_ptr<MusicModel> createModel(int kind, bool success, const std::string& body) {
  std::shared_ptr<MusicModel> model;
  switch (kind) {
    case ModelKind::Search:
      model = std::make_shared<MusicSearchModel>();
      break;
    case ModelKind::Download:
      model = std::make_shared<MusicDownloadModel>();
      break;
    case ModelKind::Inspire:
      model = std::make_shared<MusicInspireModel>();
      break;
    case ModelKind::ViewInspire:
      model = std::make_shared<MusicViewInspireModel>();
      break;
    default:
      model = std::make_shared<MusicModel>(ModelKind::Plain);
      break;
  }
  // Tests the model's kind, not the argument: an unknown kind such as 9 has become Plain by now
  // and keeps an empty response.
  if (model->kind != ModelKind::Plain) model->parse(body);
  // Independent of parsing: a successful exchange with an unreadable body has success true and
  // code -1.
  model->success = success;
  return model;
}

std::shared_ptr<MusicModel> failureModel(int kind) {
  auto model = std::make_shared<MusicModel>(kind);
  model->code = velvomusic::codes::kNotSent;
  model->success = false;
  return model;
}
