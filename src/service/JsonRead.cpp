#include "service/JsonRead.h"

#include <cmath>
#include <limits>

namespace velvo_service {
namespace {

const Json::Value& nullValue() {
  static const Json::Value value;
  return value;
}

// Whether a real number truncates to a value within [low, high].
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

std::optional<int> readInt(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
      if (value.isInt()) return value.asInt();
      return std::nullopt;
    case Json::realValue:
      // 2^31 as a double: the first value past the int range.
      if (realFits(value.asDouble(), std::numeric_limits<int>::min(), 2147483648.0)) {
        return static_cast<int>(value.asDouble());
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

std::optional<std::int64_t> readInt64(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
      if (value.isInt64()) return value.asInt64();
      return std::nullopt;
    case Json::realValue:
      // 2^63 as a double: the first value past the int64 range.
      if (realFits(value.asDouble(), -9223372036854775808.0, 9223372036854775808.0)) {
        return static_cast<std::int64_t>(value.asDouble());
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

std::optional<std::string> readString(const Json::Value& value) {
  switch (value.type()) {
    case Json::arrayValue:
    case Json::objectValue:
      return std::nullopt;
    default:
      return value.asString();
  }
}

Json::ArrayIndex listSize(const Json::Value& value) { return value.isArray() ? value.size() : 0; }

}  // namespace velvo_service
