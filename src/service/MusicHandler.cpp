#include "service/MusicHandler.h"

MusicHandler::~MusicHandler() = default;
