/*
 * Answers signed POST calls from an in-memory demo catalogue and serves the tracks' WAV bytes over
 * GET. The constructor installs the routes and tunes the HTTP server; bind must come before run,
 * as it opens the socket and stores the port that answers put into media addresses. A POST passes
 * admit first, then an endpoint method parses the body, gathers a refusal text if a step fails,
 * and returns an Answer that send writes out. Handlers run on several worker threads at once: they
 * only read the catalogue and the options, and share the two atomic counters.
 */
#include "SandboxServer.h"

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "AcceptedConnections.h"
#include "CatalogueJson.h"
#include "CatalogueQuery.h"

namespace velvo_gateway {
namespace {

const char kJson[] = "application/json;charset=utf-8";

void send(httplib::Response& response, const Answer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, kJson);
}

// The body of a call: a JSON object whose members are texts, as the service
// client sends them. Returns why it is refused, or empty text.
std::string readFields(const std::string& body, RequestFields& fields) {
  Json::Value root;
  // JsonCpp returns false for malformed text but throws for some input, such as nesting beyond its
  // stack limit. Both ways end in the same refusal, so no exception leaves the handler.
  try {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors)) {
      return "the body is not JSON";
    }
  } catch (...) {
    return "the body is not JSON";
  }
  // Must come before getMemberNames, which accepts only an object or null.
  if (!root.isObject()) return "the body is not a JSON object";
  for (const std::string& name : root.getMemberNames()) {
    // Numbers are not converted: {"resourceId": 7} is refused, {"resourceId": "7"} passes. Members
    // stored before the refused one stay in fields, so callers must test the returned text first.
    if (!root[name].isString()) return "member \"" + name + "\" is not text";
    fields[name] = root[name].asString();
  }
  return {};
}

// An absent member and an empty one both come back as empty text; a caller that must tell them
// apart asks fields.count, as download does for pinType.
std::string fieldOf(const RequestFields& fields, const char* name) {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

}  // namespace

// Members are initialised in the order the class declares them, so options has to stay ahead of
// signatures and http. The initialisers say this->options because the parameter of the same name
// has already been moved from. One TLS path alone is enough to choose the SSL server, whose
// failure to load the files shows later through is_valid.
SandboxServer::SandboxServer(SandboxOptions options)
    : options(std::move(options)),
      demo(makeDemoCatalogue()),
      signatures(this->options.keys, this->options.allowedSkew),
      http(this->options.tlsCertificateFile.empty() && this->options.tlsKeyFile.empty()
               ? std::make_unique<httplib::Server>()
               : std::make_unique<httplib::SSLServer>(this->options.tlsCertificateFile.c_str(),
                                                      this->options.tlsKeyFile.c_str())) {
  installRoutes();
  // A pool of zero threads would accept connections and never serve them. A kept connection holds
  // its worker while it idles, so this number also limits how many clients are served at once.
  const std::size_t workers = std::max<std::size_t>(1, this->options.workerThreads);
  // httplib calls this when it starts listening and deletes the pool itself. The count is captured
  // by value because the local is gone by then.
  http->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  http->set_keep_alive_max_count(std::max<std::size_t>(1, this->options.requestsPerConnection));
  http->set_keep_alive_timeout(static_cast<time_t>(this->options.keepAliveIdle.count()));
  // Set on the listening socket, inherited by every accepted one: the head
  // and the body of an answer are separate writes, and the second must not
  // wait for the client's delayed acknowledgement of the first.
  http->set_tcp_nodelay(true);
  // Setting a callback replaces httplib's own, hence the explicit call of the defaults. It is also
  // where the descriptor is picked up that bind needs for its second listen call.
  http->set_socket_options([this](socket_t socket) {
    httplib::default_socket_options(socket);
    listeningSocket = socket;
  });
}

int SandboxServer::bind(int port) {
  if (!http->is_valid()) return -1;
  // bind_to_any_port returns the chosen port, but bind_to_port returns only a bool, so success is
  // mapped back to the number: 8080 gives 8080, or -1 when the port is taken.
  const int bound = port == 0 ? http->bind_to_any_port("127.0.0.1")
                              : (http->bind_to_port("127.0.0.1", port) ? port : -1);
  // cpp-httplib listens with the small queue it was built with; listening
  // again on the bound socket sets ours, so a burst of connections is not
  // refused into the clients' one-second retry.
  if (bound > 0 && ::listen(listeningSocket, kListenBacklog) != 0) return -1;
  boundPort = bound;
  return bound;
}

bool SandboxServer::run() { return http->listen_after_bind(); }

void SandboxServer::stop() {
  // The listener ends first, so that new connections do not keep arriving after the kept ones were
  // shut down.
  http->stop();
  // The clients' kept connections end now rather than at their idle limit.
  if (boundPort > 0) shutDownAcceptedConnections(boundPort);
}

bool SandboxServer::running() const { return http->is_running(); }

std::string SandboxServer::baseUrl() const {
  // The same test as the constructor's choice of server class; change both together, or the media
  // addresses in answers would name the wrong scheme.
  const bool tls = !options.tlsCertificateFile.empty() || !options.tlsKeyFile.empty();
  return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(boundPort.load());
}

// The atomic increment gives concurrent requests different numbers, starting at sandbox-00000001.
// Eight digits is a minimum width; even the longest long long fits the 32 bytes.
std::string SandboxServer::nextRequestId() {
  char text[32];
  std::snprintf(text, sizeof text, "sandbox-%08lld", ++requestCounter);
  return text;
}

// Call it once per request: the signature check accepts a nonce a single time, so a second call
// would refuse the same request.
bool SandboxServer::admit(const httplib::Request& request, httplib::Response& response) {
  const CheckResult result = signatures.check(request, std::chrono::system_clock::now());
  if (result.accepted) return true;
  send(response, errorAnswer(401, "UNAUTHENTICATED", result.message, nextRequestId()));
  return false;
}

void SandboxServer::installRoutes() {
  // The body is read only once a route is chosen, so each POST route checks
  // the signature itself before it answers.
  auto post = [this](const char* pattern, Answer (SandboxServer::*endpoint)(const httplib::Request&)) {
    http->Post(pattern, [this, endpoint](const httplib::Request& request,
                                        httplib::Response& response) {
      if (admit(request, response)) send(response, (this->*endpoint)(request));
    });
  };
  post("/music/api/resMusic/searchMusic", &SandboxServer::searchMusic);
  post("/music/api/resMusic/searchInspire", &SandboxServer::searchInspire);
  // The group captures one path segment of whatever text; viewInspire reads it as matches[1] and
  // decides whether it is a number.
  post(R"(/music/api/resMusic/viewInspire/([^/]+))", &SandboxServer::viewInspire);
  post("/music/api/resMusic/download", &SandboxServer::download);
  // httplib takes the first pattern that matches in order of registration, so this catch-all must
  // stay behind the four endpoints. An unsigned call to an unknown path gets 401 here, not 404.
  http->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    if (!admit(request, response)) return;
    send(response, errorAnswer(404, "NOT_FOUND", "no endpoint " + request.path, nextRequestId()));
  });
  http->Get(R"(/media/(-?\d+)\.wav)", [this](const httplib::Request& request,
                                            httplib::Response& response) {
    serveMedia(request, response);
  });
  http->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
    // httplib runs this handler for every error status, also for those set by the routes above.
    // Their envelopes already have a body and must survive; only a bare error, such as an
    // unmatched GET, is filled in.
    if (!response.body.empty()) return;
    const int status = response.status;
    send(response, errorAnswer(status, status == 404 ? "NOT_FOUND" : "ERROR",
                               "cannot " + request.method + " " + request.path, nextRequestId()));
  });
  http->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    if (options.log == nullptr) return;
    std::fprintf(options.log, "velvo-gateway: %s %s -> %d\n", request.method.c_str(),
                 request.path.c_str(), response.status);
    std::fflush(options.log);
  });
}

Answer SandboxServer::searchMusic(const httplib::Request& request) {
  RequestFields fields;
  Paging paging;
  std::vector<const DemoTrack*> matches;
  // Each step runs only while refusal is empty, so the first failure is the one reported and later
  // steps never see half-read input.
  std::string refusal = readFields(request.body, fields);
  if (refusal.empty()) refusal = readPaging(fields, paging);
  if (refusal.empty()) refusal = searchTracks(demo, fields, matches);
  if (!refusal.empty()) return errorAnswer(400, "INVALID_ARGUMENT", refusal, nextRequestId());

  Json::Value data(Json::objectValue);
  // Counted before pageOf cuts the list, so it tells the client how many matches there are, not
  // how many this page carries.
  data["total"] = static_cast<int>(matches.size());
  // Set explicitly so that a page without entries is sent as [] and not as a missing member.
  data["musics"] = Json::Value(Json::arrayValue);
  for (const DemoTrack* track : pageOf(matches, paging)) {
    data["musics"].append(trackJson(*track, baseUrl()));
  }
  return successAnswer(data);
}

Answer SandboxServer::searchInspire(const httplib::Request& request) {
  RequestFields fields;
  Paging paging;
  std::string refusal = readFields(request.body, fields);
  if (refusal.empty()) refusal = readPaging(fields, paging);
  if (!refusal.empty()) return errorAnswer(400, "INVALID_ARGUMENT", refusal, nextRequestId());

  const auto matches = searchCollections(demo, fieldOf(fields, "phrase"));
  Json::Value data(Json::objectValue);
  data["total"] = static_cast<int>(matches.size());
  data["inspires"] = Json::Value(Json::arrayValue);
  for (const DemoCollection* collection : pageOf(matches, paging)) {
    data["inspires"].append(collectionJson(*collection));
  }
  return successAnswer(data);
}

Answer SandboxServer::viewInspire(const httplib::Request& request) {
  RequestFields fields;
  Paging paging;
  std::string refusal = readFields(request.body, fields);
  if (refusal.empty()) refusal = readPaging(fields, paging);
  if (!refusal.empty()) return errorAnswer(400, "INVALID_ARGUMENT", refusal, nextRequestId());

  long long id = 0;
  const std::string idText = request.matches[1];
  // A segment that is not a number and an id that is unknown both end in 404, whereas download
  // answers 400 for a malformed id. Paging was checked earlier, so bad paging wins over an unknown
  // collection.
  const DemoCollection* collection = parseDecimal(idText, id) ? demo.collection(id) : nullptr;
  if (collection == nullptr) {
    return errorAnswer(404, "NOT_FOUND", "no inspiration collection " + idText, nextRequestId());
  }
  std::vector<const DemoTrack*> tracks;
  // Each id in a collection must name a track of the catalogue, because the loop below
  // dereferences these pointers.
  for (std::int64_t trackId : collection->trackIds) tracks.push_back(demo.track(trackId));

  Json::Value data(Json::objectValue);
  data["total"] = static_cast<int>(tracks.size());
  data["musics"] = Json::Value(Json::arrayValue);
  for (const DemoTrack* track : pageOf(tracks, paging)) {
    data["musics"].append(trackJson(*track, baseUrl()));
  }
  return successAnswer(data);
}

Answer SandboxServer::download(const httplib::Request& request) {
  RequestFields fields;
  std::string refusal = readFields(request.body, fields);
  long long id = 0, pinType = 0;
  if (refusal.empty() && !parseDecimal(fieldOf(fields, "resourceId"), id)) {
    refusal = "resourceId must be a decimal number";
  }
  // pinType may be left out; when present it must parse, though its value does not change the
  // answer.
  if (refusal.empty() && fields.count("pinType") && !parseDecimal(fields["pinType"], pinType)) {
    refusal = "pinType must be a decimal number";
  }
  if (!refusal.empty()) return errorAnswer(400, "INVALID_ARGUMENT", refusal, nextRequestId());

  const DemoTrack* track = demo.track(id);
  if (track == nullptr) {
    return errorAnswer(404, "NOT_FOUND", "no track " + std::to_string(id), nextRequestId());
  }
  Json::Value data(Json::objectValue);
  // Incremented only once the track is found, so refused calls use up no id. The cast picks
  // JsonCpp's 64-bit constructor, which a plain long long can leave ambiguous.
  data["downloadId"] = static_cast<Json::Int64>(++downloadCounter);
  data["downloadUrl"] = mediaUrl(*track, baseUrl());
  return successAnswer(data);
}

void SandboxServer::serveMedia(const httplib::Request& request, httplib::Response& response) {
  long long id = 0;
  const DemoTrack* track = parseDecimal(request.matches[1], id) ? demo.track(id) : nullptr;
  if (track == nullptr) {
    send(response, errorAnswer(404, "NOT_FOUND", "no file " + request.path, nextRequestId()));
    return;
  }
  if (options.mediaKibPerSecond <= 0) {
    response.set_content(track->wav, "audio/wav");
    return;
  }
  // Paced: a tenth of a second's worth at a time, so a download's progress
  // can be watched.
  const std::size_t slice = std::max<std::size_t>(1, options.mediaKibPerSecond * 1024 / 10);
  // httplib calls the provider again with a growing offset until the whole size is sent, and
  // length is what remains: 25000 bytes in slices of 10240 go out as 10240, 10240 and 4520. The
  // raw track pointer stays valid because the catalogue belongs to the server and does not change.
  // Each pause holds a worker thread.
  response.set_content_provider(
      track->wav.size(), "audio/wav",
      [track, slice](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        const std::size_t count = std::min(slice, length);
        // Returning false ends the transfer, for instance when the client has gone away.
        if (!sink.write(track->wav.data() + offset, count)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
      });
}

}  // namespace velvo_gateway
