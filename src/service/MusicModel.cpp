#include "service/MusicModel.h"

#include <json/reader.h>

#include "service/JsonRead.h"

namespace {

// Parses `body` as the classic reader does with its default features
// (comments kept, any root). False when the body is not JSON, or when the
// reader gives up on deep nesting, which it reports by throwing.
bool parseAnswer(const std::string& body, Json::Value& root) {
  try {
    Json::Reader reader;
    return reader.parse(body, root, true);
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

void MusicModel::parse(const std::string& body) {
  using namespace velvo_service;
  response = body;
  Json::Value root;
  if (!parseAnswer(body, root)) return;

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
}
