#include "service/AnswerShape.h"

#include <json/reader.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace velvo_service {
namespace {

// As deep as the classic reader goes before it gives up.
constexpr int kMostDepth = 1000;

// A member no model reads, put into an object whose source had members but
// none that the shape keeps: the object stays non-empty, as it was.
const char kPlaceholder[] = "\x01";

// Whitespace and comments, as the classic reader skips them.
void skipSpace(const char*& p, const char* end) {
  while (p < end) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++p;
    } else if (c == '/' && end - p >= 2 && p[1] == '/') {
      p += 2;
      while (p < end && *p != '\n' && *p != '\r') ++p;
    } else if (c == '/' && end - p >= 2 && p[1] == '*') {
      p += 2;
      while (p < end && !(*p == '*' && end - p >= 2 && p[1] == '/')) ++p;
      p = p < end ? p + 2 : end;
    } else {
      return;
    }
  }
}

bool skipString(const char*& p, const char* end) {
  ++p;  // the opening quotation mark
  while (p < end) {
    const char c = *p++;
    if (c == '"') return true;
    if (c == '\\') {
      if (p == end) return false;
      ++p;
    }
  }
  return false;
}

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

bool skipLiteral(const char*& p, const char* end, const char* word) {
  for (; *word != '\0'; ++word, ++p) {
    if (p == end || *p != *word) return false;
  }
  return true;
}

// Moves past one scalar; false when none starts at `p`.
bool skipScalar(const char*& p, const char* end) {
  switch (*p) {
    case '"': return skipString(p, end);
    case 't': return skipLiteral(p, end, "true");
    case 'f': return skipLiteral(p, end, "false");
    case 'n': return skipLiteral(p, end, "null");
    default:
      if (*p != '-' && !(*p >= '0' && *p <= '9')) return false;
      while (p < end && isNumberChar(*p)) ++p;
      return true;
  }
}

bool skipValue(const char*& p, const char* end, int depth);

// Members of an object at `p` ('{'), calling member(keyBegin, keyEnd, p)
// with `p` at the member's value, which it must move past.
template <typename Member>
bool walkObject(const char*& p, const char* end, Member&& member) {
  ++p;
  skipSpace(p, end);
  if (p < end && *p == '}') {
    ++p;
    return true;
  }
  for (;;) {
    skipSpace(p, end);
    if (p == end || *p != '"') return false;
    const char* key = p;
    if (!skipString(p, end)) return false;
    const char* keyEnd = p;
    skipSpace(p, end);
    if (p == end || *p != ':') return false;
    ++p;
    skipSpace(p, end);
    if (p == end || !member(key, keyEnd, p)) return false;
    skipSpace(p, end);
    if (p == end) return false;
    if (*p == '}') {
      ++p;
      return true;
    }
    if (*p != ',') return false;
    ++p;
  }
}

bool skipValue(const char*& p, const char* end, int depth) {
  if (p == end) return false;
  if (*p == '{') {
    if (depth >= kMostDepth) return false;
    return walkObject(p, end, [depth, end](const char*, const char*, const char*& at) {
      return skipValue(at, end, depth + 1);
    });
  }
  if (*p == '[') {
    if (depth >= kMostDepth) return false;
    bool bad = false;
    for (bool first = true; nextElement(p, end, first, bad); first = false) {
      if (!skipValue(p, end, depth + 1)) return false;
    }
    return !bad;
  }
  return skipScalar(p, end);
}

// A key's text as the reader decodes it (escapes included).
bool decodeKey(const char* begin, const char* end, std::string& key, Json::Reader& reader) {
  if (std::find(begin, end, '\\') == end) {
    key.assign(begin + 1, end - 1);
    return true;
  }
  Json::Value decoded;
  if (!reader.parse(begin, end, decoded, false) || !decoded.isString()) return false;
  key = decoded.asString();
  return true;
}

bool readValue(const char*& p, const char* end, const AnswerShape* shape, Json::Value& out,
               EntriesText* entries, int depth, Json::Reader& reader);

// `reader` is one of the whole parse: making one costs allocations, and
// each parse with it starts afresh.
bool readLeaf(const char*& p, const char* end, Json::Value& out, int depth, Json::Reader& reader) {
  const char* start = p;
  if (*p == '{' || *p == '[') {
    const bool object = *p == '{';
    if (!skipValue(p, end, depth)) return false;
    out = Json::Value(object ? Json::objectValue : Json::arrayValue);
    return true;
  }
  if (!skipScalar(p, end)) return false;
  return reader.parse(start, p, out, false);
}

bool readValue(const char*& p, const char* end, const AnswerShape* shape, Json::Value& out,
               EntriesText* entries, int depth, Json::Reader& reader) {
  if (p == end) return false;
  if (depth > kMostDepth) return false;
  if (shape == nullptr) return skipValue(p, end, depth);
  if (shape->kind == AnswerShape::Kind::Object && *p == '{') {
    out = Json::Value(Json::objectValue);
    bool any = false;
    std::string key;
    const bool read = walkObject(p, end, [&](const char* keyBegin, const char* keyEnd, const char*& at) {
      any = true;
      if (!decodeKey(keyBegin, keyEnd, key, reader)) return false;
      const auto known = shape->members.find(key);
      if (known == shape->members.end()) return skipValue(at, end, depth + 1);
      // A later member of the same name replaces the earlier one.
      Json::Value member;
      if (!readValue(at, end, known->second, member, entries, depth + 1, reader)) return false;
      out[key] = std::move(member);
      return true;
    });
    if (read && any && out.empty()) out[kPlaceholder] = Json::Value();
    return read;
  }
  if (shape->kind == AnswerShape::Kind::List && *p == '[') {
    out = Json::Value(Json::arrayValue);
    bool bad = false;
    for (bool first = true; nextElement(p, end, first, bad); first = false) {
      if (out.size() < shape->mostElements) {
        Json::Value element;
        if (!readValue(p, end, shape->element, element, entries, depth + 1, reader)) return false;
        out.append(std::move(element));
      } else if (!skipValue(p, end, depth + 1)) {
        return false;
      }
    }
    return !bad;
  }
  if (shape->kind == AnswerShape::Kind::Entries && *p == '[') {
    const char* start = p;
    if (!skipValue(p, end, depth)) return false;
    if (entries != nullptr) {
      entries->begin = start;
      entries->end = p;
      entries->element = shape->element;
    }
    // Built empty: the entries are read from their text.
    out = Json::Value(Json::arrayValue);
    return true;
  }
  return readLeaf(p, end, out, depth, reader);
}

}  // namespace

bool nextElement(const char*& p, const char* end, bool first, bool& bad) {
  if (first) {
    ++p;  // '['
    skipSpace(p, end);
    if (p < end && *p == ']') {
      ++p;
      return false;
    }
  } else {
    skipSpace(p, end);
    if (p < end && *p == ']') {
      ++p;
      return false;
    }
    if (p == end || *p != ',') {
      bad = true;
      return false;
    }
    ++p;
  }
  skipSpace(p, end);
  if (p == end) {
    bad = true;
    return false;
  }
  return true;
}

bool readElement(const char*& p, const char* end, const AnswerShape& shape, Json::Value& out,
                 Json::Reader& reader) {
  return readValue(p, end, &shape, out, nullptr, 1, reader);
}

std::size_t entryCount(const EntriesText& list) {
  if (!list.present()) return 0;
  const char* p = list.begin;
  bool bad = false;
  std::size_t count = 0;
  for (bool first = true; nextElement(p, list.end, first, bad); first = false) {
    if (!skipValue(p, list.end, 1)) break;
    ++count;
  }
  return count;
}

bool readShaped(const char* begin, const char* end, const AnswerShape& shape, Json::Value& out,
                EntriesText& entries) {
  const char* p = begin;
  skipSpace(p, end);
  if (p == end) return false;
  Json::Reader reader;
  return readValue(p, end, &shape, out, &entries, 0, reader);
}

const AnswerShape& leafShape() {
  static const AnswerShape& leaf = keptShape(AnswerShape());
  return leaf;
}

AnswerShape leafObject(std::initializer_list<const char*> names) {
  AnswerShape shape;
  shape.kind = AnswerShape::Kind::Object;
  for (const char* name : names) shape.members[name] = &leafShape();
  return shape;
}

AnswerShape envelopeShape(const AnswerShape* data) {
  static const AnswerShape& error = keptShape(leafObject({"message", "code", "status"}));
  AnswerShape shape = leafObject({"code", "message", "requestId", "status"});
  shape.members["error"] = &error;
  if (data != nullptr) shape.members["data"] = data;
  return shape;
}

const AnswerShape& keptShape(AnswerShape shape) { return *new AnswerShape(std::move(shape)); }

}  // namespace velvo_service
