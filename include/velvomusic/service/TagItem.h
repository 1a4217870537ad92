#pragma once

#include <cstdint>
#include <string>

// One entry of a track's or a collection's tag list.
struct TagItem {
  std::string code;
  std::int64_t count = 0;
  std::string name;
};
