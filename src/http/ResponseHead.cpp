#include "http/ResponseHead.h"

#include <cstring>

namespace HttpUtils {

std::size_t ResponseHead::onHeaderLine(char* line, std::size_t size, std::size_t count, void* head) {
  const std::size_t length = size * count;
  auto* self = static_cast<ResponseHead*>(head);
  if (length >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
    self->complete = false;
  } else if ((length == 2 && line[0] == '\r' && line[1] == '\n') || (length == 1 && line[0] == '\n')) {
    self->complete = true;
  }
  return length;
}

}  // namespace HttpUtils
