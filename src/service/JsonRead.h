#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Reads of an answer's JSON values that never throw on a value of the wrong
// kind. JsonCpp's own conversions throw when a value cannot be converted
// (text read as a number, an object read as text, a number outside the
// target range, index access on an object); an answer comes from outside,
// so here such a value reads as if the member were absent: 0, empty text,
// no elements. Values of the right kind convert exactly as JsonCpp does
// (null 0 or empty, booleans 0/1 or "true"/"false", reals truncated,
// numbers as text in JsonCpp's own form).
namespace velvo_service {

// The member `key` of `value`, or a null value when `value` is not an
// object or has no such member.
const Json::Value& memberOf(const Json::Value& value, const char* key);

// Whether the member is absent or empty in JsonCpp's sense (null, [] or {}).
bool isEmptyValue(const Json::Value& value);

// The value converted, or nothing when it cannot be. Text comes back as
// valid UTF-8: each invalid sequence of the answer becomes U+FFFD.
std::optional<int> readInt(const Json::Value& value);
std::optional<std::int64_t> readInt64(const Json::Value& value);
std::optional<std::string> readString(const Json::Value& value);

// Element count of a list member: its size when it is an array, else 0 (an
// object is not a list).
Json::ArrayIndex listSize(const Json::Value& value);

}  // namespace velvo_service

namespace velvo_service {

// Stores a converted value; a value that could not be converted leaves the
// field as it was.
template <typename Field, typename Value>
void assign(Field& field, std::optional<Value> value) {
  if (value) field = std::move(*value);
}

}  // namespace velvo_service
