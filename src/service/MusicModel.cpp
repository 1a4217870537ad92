#include "service/MusicModel.h"

#include <algorithm>

#include <velvomusic/api/ResultCodes.h>

#include "service/JsonRead.h"

namespace {

// Parses `body` as the classic reader does with its default features
// (comments allowed, any root), keeping what `shape` names. False when the
// body is not JSON, or nested deeper than the reader allows.
bool parseAnswer(const std::string& body, const velvo_service::AnswerShape& shape, Json::Value& root,
                 velvo_service::EntriesText& entries) {
  try {
    return velvo_service::readShaped(body.data(), body.data() + body.size(), shape, root, entries);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return false;
  }
}

}  // namespace

MusicModel::MusicModel(int kind) : kind(kind) {}

MusicModel::~MusicModel() = default;

void MusicModel::parseData(Json::Value) {}

const velvo_service::AnswerShape* MusicModel::dataShape() const { return nullptr; }

std::size_t MusicModel::keepBudget() const {
  constexpr std::size_t kFewestBytes = 8u * 1024u * 1024u;
  return std::max(kFewestBytes, response.size() * 4);
}

void MusicModel::parse(const std::string& body) {
  using namespace velvo_service;
  response = body;
  Json::Value root;
  const AnswerShape shape = envelopeShape(dataShape());
  if (!parseAnswer(body, shape, root, entries)) {
    entries = EntriesText();
    return;
  }

  // The gateway's id of the answer, whatever its envelope, for the call's
  // report; `requestId` keeps the error envelope's alone.
  const Json::Value& answerId = memberOf(root, "requestId");
  if (!isEmptyValue(answerId)) assign(answerRequestId, readString(answerId));

  const Json::Value& error = memberOf(root, "error");
  if (isEmptyValue(error)) {
    const Json::Value& answerCode = memberOf(root, "code");
    if (!isEmptyValue(answerCode)) assign(code, readInt(answerCode));
    const Json::Value& answerMessage = memberOf(root, "message");
    if (!isEmptyValue(answerMessage)) assign(message, readString(answerMessage));
    // The data member is handed over, not copied: root is not read again.
    Json::Value data;
    if (root.isObject()) data.swap(root["data"]);
    parseData(std::move(data));
    entries = EntriesText();
  } else if (error.isObject()) {
    const Json::Value& errorMessage = memberOf(error, "message");
    if (!isEmptyValue(errorMessage)) assign(message, readString(errorMessage));
    const Json::Value& errorCode = memberOf(error, "code");
    if (!isEmptyValue(errorCode)) assign(code, readInt(errorCode));
    const Json::Value& errorStatus = memberOf(error, "status");
    if (!isEmptyValue(errorStatus)) assign(status, readString(errorStatus));
    const Json::Value& id = memberOf(root, "requestId");
    if (!isEmptyValue(id)) assign(requestId, readString(id));
  } else if (error.isString()) {
    assign(message, readString(memberOf(root, "message")));
    assign(status, readString(memberOf(root, "status")));
  }
  // The library's own "never sent" is told apart by its code alone, and an
  // answer came from a request that was sent: a service that answers with
  // that number gets the code of an answer without a usable one.
  if (code == velvomusic::codes::kNotSent) code = velvomusic::codes::kUnreadableAnswer;
  entries = EntriesText();
}
