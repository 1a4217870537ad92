#include "service/JsonRead.h"

#include <cmath>
#include <limits>

#include "base/Utf8.h"

namespace velvo_service {
namespace {

const Json::Value& nullValue() {
  static const Json::Value value;
  return value;
}

// Whether a real number truncates to a value in [low, highExclusive).
bool realFits(double real, double low, double highExclusive) {
  return std::isfinite(real) && real > low - 1.0 && real < highExclusive;
}

}  // namespace

const Json::Value& memberOf(const Json::Value& value, const char* key) {
  if (!value.isObject()) return nullValue();
  const Json::Value* found = value.find(key, key + std::char_traits<char>::length(key));
  return found == nullptr ? nullValue() : *found;
}

bool isEmptyValue(const Json::Value& value) {
  return value.isNull() || ((value.isArray() || value.isObject()) && value.size() == 0);
}

namespace {

// An integer of type Integer, or nothing when the value is text, a list,
// an object, or a number beyond the type's range. `limit` is the first
// power of two past the range, as a double.
template <typename Integer>
std::optional<Integer> readInteger(const Json::Value& value, double limit) {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
      if (value.isInt64() && value.asInt64() >= std::numeric_limits<Integer>::min() &&
          value.asInt64() <= std::numeric_limits<Integer>::max()) {
        return static_cast<Integer>(value.asInt64());
      }
      return std::nullopt;
    case Json::realValue:
      if (realFits(value.asDouble(), static_cast<double>(std::numeric_limits<Integer>::min()),
                   limit)) {
        return static_cast<Integer>(value.asDouble());
      }
      return std::nullopt;
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    case Json::nullValue:
      return 0;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<int> readInt(const Json::Value& value) {
  return readInteger<int>(value, 2147483648.0);
}

std::optional<std::int64_t> readInt64(const Json::Value& value) {
  return readInteger<std::int64_t>(value, 9223372036854775808.0);
}

std::optional<std::string> readString(const Json::Value& value) {
  switch (value.type()) {
    case Json::arrayValue:
    case Json::objectValue:
      return std::nullopt;
    default:
      // An answer's text reaches hosts that are promised UTF-8.
      return velvo::base::repairUtf8(value.asString());
  }
}

Json::ArrayIndex listSize(const Json::Value& value) { return value.isArray() ? value.size() : 0; }

}  // namespace velvo_service
