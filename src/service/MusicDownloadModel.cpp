/*
 * Turns a download answer's data into a number and an address, and names those two members so that
 * the reader builds them.
 */
#include "service/MusicDownloadModel.h"

#include <cstdint>

#include "service/JsonRead.h"

using namespace velvo_service;

void MusicDownloadModel::parseData(Json::Value data) {
  if (isEmptyValue(data)) return;
  const Json::Value& id = memberOf(data, "downloadId");
  if (!isEmptyValue(id)) {
    if (const auto value = readInt64(id)) {
      // Keeps the low 32 bits, so 4294967301 is stored as 5 where readInt would give nothing.
      downloadId = static_cast<int>(static_cast<std::uint32_t>(*value));
    }
  }
  const Json::Value& url = memberOf(data, "downloadUrl");
  if (!isEmptyValue(url)) assign(downloadUrl, readString(url));
}

const AnswerShape* MusicDownloadModel::dataShape() const {
  static const AnswerShape& data = keptShape(leafObject({"downloadId", "downloadUrl"}));
  return &data;
}
