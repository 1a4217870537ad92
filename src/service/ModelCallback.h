#pragma once

#include <functional>
#include <memory>

class MusicModel;

// Receives the model of one request (or the placeholder of one that was
// not sent), at most once, on the request's thread. An empty one is never
// called and no model is made for it.
using ModelCallback = std::function<void(const std::shared_ptr<MusicModel>& model)>;
