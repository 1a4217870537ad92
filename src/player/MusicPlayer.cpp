#include "player/MusicPlayer.h"

MusicPlayer::~MusicPlayer() = default;
