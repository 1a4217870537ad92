#pragma once

#include <string>

#include "service/ModelKind.h"
#include "service/MusicModel.h"

// The answer of the download endpoint: where the track can be fetched.
class MusicDownloadModel : public MusicModel {
 public:
  MusicDownloadModel() : MusicModel(ModelKind::Download) {}

  // Reads "downloadId" (its low 32 bits) and "downloadUrl".
  void parseData(Json::Value data) override;
  const velvo_service::AnswerShape* dataShape() const override;

  int downloadId = 0;       // carried, read by no receiver
  std::string downloadUrl;  // empty when the answer named no address
};
