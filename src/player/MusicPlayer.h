#pragma once

// Plays one cached track at a time through the playback device.
class MusicPlayer {
 public:
  MusicPlayer() = default;
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;
  virtual ~MusicPlayer();
};
