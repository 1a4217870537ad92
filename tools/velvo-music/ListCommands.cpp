// search, inspire and view: the calls that answer with a list.
#include <cstdio>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ExitCode.h"
#include "ItemJson.h"
#include "PendingCall.h"
#include "ResultMeaning.h"
#include "TextTable.h"

namespace velvo_cli {
namespace {

// One answer of a list call. `total` is kept apart from items.size(), as a page of 20 can belong
// to 135 matches.
template <typename Item>
struct ListAnswer {
  bool success = false;
  int code = 0;
  int total = 0;
  std::vector<Item> items;
};

// A callable for the wrapper that hands its answer to `pending`.
template <typename Item>
std::function<void(bool, int, int, const std::vector<Item>&)> deliverTo(
    const std::shared_ptr<PendingCall<ListAnswer<Item>>>& pending) {
  // The lambda owns a share of `pending`, so an answer that comes late still has somewhere to go.
  // `items` is copied, so the answer does not depend on the caller's vector.
  return [pending](bool success, int code, int total, const std::vector<Item>& items) {
    pending->finish(ListAnswer<Item>{success, code, total, items});
  };
}

// Waits for the answer of `what`; ends the process when none comes in time.
template <typename Item>
ListAnswer<Item> awaitList(Session& session, const std::string& what,
                           std::shared_ptr<PendingCall<ListAnswer<Item>>>& pending) {
  // Any event but Finished counts as a timeout, since the list commands hand the wrapper no
  // progress callback.
  const auto event =
      pending->next(std::chrono::duration<double>(session.options().timeoutSeconds));
  if (event.kind != PendingCall<ListAnswer<Item>>::Event::Finished) session.timedOut(what);
  waitForRelease(pending);
  return event.answer;
}

// A call failed when the transport says so, when it was never sent, or when
// a success envelope carries a code that is not a success (0, 2xx, or none).
template <typename Item>
bool failed(const ListAnswer<Item>& a) {
  // So success with code 404 fails, success with 204 or -1 passes, and code 200 without success
  // fails.
  const bool successCode = a.code == -1 || a.code == 0 || (a.code >= 200 && a.code < 300);
  return !a.success || !successCode;
}

std::string trackTitle(const MusicItem& item) {
  return item.displayTitle.empty() ? item.displayTitleCn : item.displayTitle;
}

void printTracks(const ListAnswer<MusicItem>& answer, int page, int perpage) {
  TextTable table({"ID", "TITLE", "ARTIST", "DURATION", "FORMAT", "CACHED"});
  for (const MusicItem& item : answer.items) {
    table.add({std::to_string(item.id), trackTitle(item), item.displayArtistFullname,
               minutesSeconds(item.duration), item.assetFormat, item.cached ? "yes" : "no"});
  }
  // The table goes through "%s", since a title may hold a percent sign.
  std::printf("%s", table.text().c_str());
  std::printf("%zu of %d tracks (page %d, %d per page)\n", answer.items.size(), answer.total,
              page, perpage);
}

Json::Value tracksJson(const ListAnswer<MusicItem>& answer, int page, int perpage) {
  Json::Value document(Json::objectValue);
  document["total"] = answer.total;
  document["page"] = page;
  document["perpage"] = perpage;
  // Created before the loop, so a page without tracks gives "musics": [] and not a missing member.
  document["musics"] = Json::Value(Json::arrayValue);
  for (const MusicItem& item : answer.items) document["musics"].append(musicJson(item));
  return document;
}

std::string tagNames(const std::vector<TagItem>& tags) {
  std::string text;
  // The separator depends on what is already in `text`: the first name gets none, so two tags give
  // "calm, piano".
  for (const TagItem& tag : tags) text += (text.empty() ? "" : ", ") + tag.name;
  return text;
}

}  // namespace

// The list commands share this path: create the pending call, hand the wrapper a callback from
// deliverTo, block in awaitList, test with failed(), then print. The callback itself prints
// nothing; output happens on the thread that waited.
int runSearch(Session& session, const MusicSearchParams& params) {
  auto pending = std::make_shared<PendingCall<ListAnswer<MusicItem>>>();
  session.wrapper().searchMusic(params, deliverTo<MusicItem>(pending));
  const auto answer = awaitList(session, "search", pending);
  if (failed(answer)) {
    return session.fail("search", answer.code,
                        serviceCodeMeaning(answer.code, VelvoMusicWrapper::gatewayInfo().baseUrl));
  }
  if (session.json()) session.printJson(tracksJson(answer, params.page, params.perpage));
  else printTracks(answer, params.page, params.perpage);
  return kExitOk;
}

int runView(Session& session, std::int64_t inspireId, int page, int perpage) {
  auto pending = std::make_shared<PendingCall<ListAnswer<MusicItem>>>();
  // The wrapper takes the id last, while runView takes it right after the session. The integer
  // types convert to one another, so a swap would compile.
  session.wrapper().viewInspire(page, perpage, inspireId, deliverTo<MusicItem>(pending));
  const auto answer = awaitList(session, "view", pending);
  if (failed(answer)) {
    return session.fail("view", answer.code,
                        serviceCodeMeaning(answer.code, VelvoMusicWrapper::gatewayInfo().baseUrl));
  }
  if (session.json()) {
    // The same document as search gives, with the collection's id added, so one reader can handle
    // both.
    Json::Value document = tracksJson(answer, page, perpage);
    document["inspireId"] = static_cast<Json::Int64>(inspireId);
    session.printJson(document);
  } else {
    std::printf("collection %lld\n", static_cast<long long>(inspireId));
    printTracks(answer, page, perpage);
  }
  return kExitOk;
}

int runInspire(Session& session, int page, int perpage, const std::string& phrase,
               const std::string& ip) {
  auto pending = std::make_shared<PendingCall<ListAnswer<InspireItem>>>();
  session.wrapper().searchInspire(page, perpage, phrase, ip, deliverTo<InspireItem>(pending));
  const auto answer = awaitList(session, "inspire", pending);
  if (failed(answer)) {
    return session.fail("inspire", answer.code,
                        serviceCodeMeaning(answer.code, VelvoMusicWrapper::gatewayInfo().baseUrl));
  }
  // Collections have other columns and members than tracks, so this command builds its own
  // document and table instead of using tracksJson and printTracks.
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["total"] = answer.total;
    document["page"] = page;
    document["perpage"] = perpage;
    document["inspires"] = Json::Value(Json::arrayValue);
    for (const InspireItem& item : answer.items) document["inspires"].append(inspireJson(item));
    session.printJson(document);
    return kExitOk;
  }
  TextTable table({"ID", "TITLE", "CAPTION", "TAGS"});
  for (const InspireItem& item : answer.items) {
    table.add({std::to_string(item.id), item.title, item.caption, tagNames(item.tags)});
  }
  std::printf("%s", table.text().c_str());
  // The first number is the length of this page, the second the whole count: "5 of 45" with page 3
  // and 20 per page is the last page.
  std::printf("%zu of %d collections (page %d, %d per page); `view <id>` lists one\n",
              answer.items.size(), answer.total, page, perpage);
  return kExitOk;
}

}  // namespace velvo_cli
