#pragma once

// The client of the remote music service. It holds no state: every request
// works on copies of its arguments, so the handler may be destroyed while
// requests it started are still running.
class MusicHandler {
 public:
  MusicHandler() = default;
  MusicHandler(const MusicHandler&) = delete;
  MusicHandler& operator=(const MusicHandler&) = delete;
  virtual ~MusicHandler();
};
