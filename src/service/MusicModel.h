#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

#include <velvomusic/api/ResultCodes.h>

#include "service/AnswerShape.h"

// The parsed answer of one service call, always held by a shared pointer.
// Created, parsed and flagged on the worker thread of its request, handed
// once to the request's ModelCallback, read-only afterwards.
//
// Envelope rules (parse): a root with an empty "error" is a success answer
// ("code", "message", then "data" to parseData); an "error" object is an
// error answer (its "message", "code", "status" and the root's
// "requestId"); an "error" text has "message" and "status" beside it in
// the root; any other "error" is read no further.
//
// Hostile or broken answers: a body that cannot be parsed at all (not
// JSON, nested deeper than the reader allows) is an unreadable answer: code
// -1 and every field but `response` at its initial value. A root that is
// not an object has no members. A member whose value cannot be converted
// to what is read (text where a number is read, an object where text is
// read, a number beyond the range, an object where a list is read) reads
// as if it were absent, so one bad value does not hide the rest. Parsing
// never throws but for std::bad_alloc.
//
// Memory: only the members a model reads are built (see AnswerShape), a
// list's entries one at a time, and what a list model keeps is bounded by
// keepBudget(): entries past it are dropped (`total` still says how many
// the service counts). So a parse needs a small multiple of the answer's
// size, whatever the answer holds.
class MusicModel {
 public:
  explicit MusicModel(int kind);
  virtual ~MusicModel();

  // Reads the data member of a success answer; the base reads nothing.
  virtual void parseData(Json::Value data);
  // The members of the data member that parseData reads; null (the base):
  // none, so data is skipped.
  virtual const velvo_service::AnswerShape* dataShape() const;

  // Reads the envelope of `body` and, for a success answer, its data.
  // Called once, by createModel.
  void parse(const std::string& body);

  std::string message;    // message text of the answer
  int code = velvomusic::codes::kUnreadableAnswer;  // answer code; kNotSent: never sent
  int kind;               // the ModelKind of the request
  bool success = false;   // the transport's flag: true for an HTTP 200 exchange
  std::string status;     // status text of an error answer
  std::string requestId;  // request identifier of an error answer
  std::string response;   // the whole body, byte for byte
  int total = 0;          // total count of a list answer
  // The root's "requestId" of any answer (success or error), for the
  // call's report.
  std::string answerRequestId;

 protected:
  // The text of the list of entries the data shape names, during parseData
  // only (it points into the body being parsed).
  velvo_service::EntriesText entries;
  // The most bytes a list model keeps of its entries: four times the
  // answer's size, and at least 8 MiB.
  std::size_t keepBudget() const;
};
