#pragma once

#include <memory>
#include <string>

#include "service/MusicModel.h"

// The model for an answer of kind `kind` (ModelKind): a search, download,
// inspiration or view-inspiration model parsed from `body`, or for any
// other kind a plain model that is not parsed (kind 0, code -1). `success`
// is the transport's flag, set after parsing. May throw std::bad_alloc only.
std::shared_ptr<MusicModel> createModel(int kind, bool success, const std::string& body);

// The placeholder of a request that was never sent: a plain model of the
// request's kind with code velvomusic::codes::kNotSent (-10) and success
// false, nothing parsed. Its receivers know it by this code alone.
std::shared_ptr<MusicModel> failureModel(int kind);
