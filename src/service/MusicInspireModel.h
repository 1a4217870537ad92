#pragma once

#include <vector>

#include <velvomusic/service/InspireItem.h>

#include "service/ModelKind.h"
#include "service/MusicModel.h"

// The answer of an inspiration search: the total count and the collections.
class MusicInspireModel : public MusicModel {
 public:
  MusicInspireModel() : MusicModel(ModelKind::Inspire) {}

  // Reads "total" and the "inspires" list; empty elements are skipped and
  // the answer's order is kept. Tag counts are read as int.
  void parseData(Json::Value data) override;
  const velvo_service::AnswerShape* dataShape() const override;

  std::vector<InspireItem> inspires;
};
