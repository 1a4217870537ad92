#include "capi/CText.h"

#include <cstring>

#include "base/Utf8.h"

namespace velvo_capi {

std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

char* copyText(const std::string& value) {
  char* copy = new char[value.size() + 1];
  std::memcpy(copy, value.c_str(), value.size() + 1);
  return copy;
}

char* copyUtf8Text(const std::string& value) { return copyText(velvo::base::repairUtf8(value)); }

void freeText(const char* value) { delete[] value; }

}  // namespace velvo_capi
