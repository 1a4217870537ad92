#pragma once

#include <vector>

#include <velvomusic/service/MusicItem.h>

#include "service/ModelKind.h"
#include "service/MusicModel.h"

// The answer of a catalogue search: the total count and the tracks, each
// flagged as cached when its cache file existed while the answer was read.
class MusicSearchModel : public MusicModel {
 public:
  explicit MusicSearchModel(int kind = ModelKind::Search) : MusicModel(kind) {}

  // Reads "total" and the "musics" list; empty elements are skipped and the
  // answer's order is kept. One cache query per track, on this thread.
  void parseData(Json::Value data) override;
  const velvo_service::AnswerShape* dataShape() const override;

  std::vector<MusicItem> musics;
};

// The track list of one inspiration collection: read exactly like a search.
class MusicViewInspireModel : public MusicSearchModel {
 public:
  MusicViewInspireModel() : MusicSearchModel(ModelKind::ViewInspire) {}
};
