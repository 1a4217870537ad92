#pragma once

#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>

// Reading an answer without building the whole of it in memory. A shape
// names the members of an answer that a model reads; the reader walks the
// answer's text, checks that it is JSON, and builds a Json::Value holding
// only those members (everything else is skipped where it stands). A list
// of entries is not built at all: its text is handed to the model, which
// reads one entry at a time (EntryList). So what a parse holds is bounded
// by what the models keep, whatever else the answer holds.
//
// A value read where the shape expects an object or a list but that is of
// another kind is kept as JsonCpp would read it (a scalar as itself, a
// container of the other kind empty), so the reads of JsonRead see the
// same kinds as with a full parse. Scalars are converted by JsonCpp's own
// reader. Pure functions; any thread; throw std::bad_alloc only.
namespace velvo_service {

struct AnswerShape {
  enum class Kind {
    Leaf,     // kept as it is (a container kept empty)
    Object,   // the named members, each by its shape
    List,     // up to mostElements elements, each by `element`
    Entries,  // not built: its text goes to AnswerText::entries
  };
  Kind kind = Kind::Leaf;
  std::map<std::string, const AnswerShape*> members;  // Object
  const AnswerShape* element = nullptr;               // List, Entries
  std::size_t mostElements = 0;                       // List
};

// `shape`, kept for the life of the process and never destroyed: the
// models' shapes are statics, and a worker still reading an answer while
// the process exits uses them after static destruction has begun.
const AnswerShape& keptShape(AnswerShape shape);

// The text of a list of entries inside an answer: [begin, end) is the
// array, `element` the shape of one entry. Empty when the answer has no
// such array. Points into the answer, which must outlive it.
struct EntriesText {
  const char* begin = nullptr;
  const char* end = nullptr;
  const AnswerShape* element = nullptr;
  bool present() const { return begin != nullptr; }
};

// Parses `text` as the classic JsonCpp reader does (comments allowed, any
// root, what follows the root ignored, nesting past 1000 refused), keeping
// what `shape` names. The text of the one Entries list the shape names,
// if the answer holds it, goes to `entries`. False when the text is not
// JSON.
bool readShaped(const char* begin, const char* end, const AnswerShape& shape, Json::Value& out,
                EntriesText& entries);

// Calls `each(value)` for the elements of an Entries list in order, each
// built by the list's element shape, for at most `most` elements (then it
// stops); `each` returns false to stop. False when the text is not JSON.
template <typename Each>
bool forEachEntry(const EntriesText& list, std::size_t most, Each&& each);

// How many elements the list holds (0 when absent).
std::size_t entryCount(const EntriesText& list);

// The shape of an object with the named members, each a leaf.
AnswerShape leafObject(std::initializer_list<const char*> names);
// The shape every model's answer has: code, message, error (an object of
// message, code and status, or a text), requestId, status, and `data`
// (skipped when null).
AnswerShape envelopeShape(const AnswerShape* data);
// A leaf, for the members of shapes.
const AnswerShape& leafShape();

// Internal: one element at `p` built by `shape`, `p` moved past it, its
// scalars read with `reader`.
bool readElement(const char*& p, const char* end, const AnswerShape& shape, Json::Value& out,
                 Json::Reader& reader);
// Internal: moves `p` to the next element of a list or past its end;
// false at the end (then `p` is past the list) or on bad JSON (`bad` set).
bool nextElement(const char*& p, const char* end, bool first, bool& bad);

template <typename Each>
bool forEachEntry(const EntriesText& list, std::size_t most, Each&& each) {
  if (!list.present()) return true;
  const char* p = list.begin;
  bool bad = false;
  Json::Reader reader;
  for (std::size_t i = 0; nextElement(p, list.end, i == 0, bad); ++i) {
    if (i >= most) return true;
    Json::Value value;
    if (!readElement(p, list.end, *list.element, value, reader)) return false;
    if (!each(value)) return true;
  }
  return !bad;
}

}  // namespace velvo_service
