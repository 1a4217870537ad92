#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Conversions at the edge of the C interface: texts in and out, and the
// members of a sized record that the caller's record actually holds.
namespace velvo_capi {

// A C text argument as the library's text; NULL is empty.
std::string text(const char* value);

// A copy of `value` the host frees with velvo_string_free (delete[]).
// Throws std::bad_alloc when memory runs out.
char* copyText(const std::string& value);

// The same with each invalid UTF-8 sequence of `value` turned into U+FFFD,
// for a text the library took from outside as it came (an environment
// variable, a settings file) and hands on to a host that is promised UTF-8.
char* copyUtf8Text(const std::string& value);

// Frees what copyText made; NULL is ignored.
void freeText(const char* value);

}  // namespace velvo_capi

// Whether the host's `record` (a pointer) is long enough to hold `member`,
// by its struct_size: a record of an older, shorter layout lacks the
// members added since, which then take their defaults.
#define VELVO_CAPI_HAS(record, member)                                                    \
  ((record)->struct_size >=                                                               \
   offsetof(std::remove_pointer_t<decltype(record)>, member) + sizeof((record)->member))

// The member when the record holds it, else `fallback`.
#define VELVO_CAPI_GET(record, member, fallback) \
  (VELVO_CAPI_HAS(record, member) ? (record)->member : (fallback))
