#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/LocalHttpServer.h"

namespace velvo_test {

// A stand-in for the API gateway and the music service on 127.0.0.1: every
// POST under /music/api/resMusic/ gets the answer set for its exact path
// (404 with an error envelope when none is set), and GET /files/<name>
// serves the bytes added under that name with a content length. Requests
// are recorded by the server (see LocalHttpServer); the signature is not
// checked here, tests replay it themselves.
class MusicGatewayFixture {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
  };

  // Makes the answer from the request's body.
  using Responder = std::function<Answer(const std::string& body)>;

  MusicGatewayFixture() {
    http.server().Post(R"(/music/api/resMusic/.*)",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         const Answer answer = answerFor(request.path, request.body);
                         if (answer.delay.count() > 0) http.pause(answer.delay);
                         response.status = answer.status;
                         response.set_content(answer.body, "application/json");
                       });
    http.server().Get(R"(/files/(.+))",
                      [this](const httplib::Request& request, httplib::Response& response) {
                        std::string content;
                        std::chrono::milliseconds delay{0};
                        if (!fileFor(request.matches[1], content, delay)) {
                          response.status = 404;
                          return;
                        }
                        if (delay.count() > 0) http.pause(delay);
                        response.set_content(content, "audio/wav");
                      });
    http.start();
  }

  void setAnswer(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex);
    answers[path] = std::move(answer);
  }
  void setAnswer(const std::string& path, int status, const std::string& body) {
    setAnswer(path, Answer{status, body, std::chrono::milliseconds(0)});
  }
  void setResponder(const std::string& path, Responder responder) {
    std::lock_guard<std::mutex> lock(mutex);
    responders[path] = std::move(responder);
  }

  // Serves `content` at fileUrl(name), after `delay`.
  void addFile(const std::string& name, const std::string& content,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    std::lock_guard<std::mutex> lock(mutex);
    files[name] = {content, delay};
  }
  // How many times the file `name` was fetched.
  int fetches(const std::string& name) const {
    int count = 0;
    for (const ReceivedRequest& request : http.requests()) {
      if (request.method == "GET" && request.path == "/files/" + name) ++count;
    }
    return count;
  }
  std::string fileUrl(const std::string& name) const { return http.url("/files/" + name); }

  std::string baseUrl() const { return http.url(""); }
  std::vector<ReceivedRequest> requests() const { return http.requests(); }
  // The recorded POSTs to the service, file fetches left out.
  std::vector<ReceivedRequest> serviceRequests() const {
    std::vector<ReceivedRequest> posts;
    for (const ReceivedRequest& request : http.requests()) {
      if (request.method == "POST") posts.push_back(request);
    }
    return posts;
  }

 private:
  Answer answerFor(const std::string& path, const std::string& body) {
    Responder responder;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const auto custom = responders.find(path);
      if (custom != responders.end()) responder = custom->second;
    }
    if (responder) return responder(body);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = answers.find(path);
    if (found != answers.end()) return found->second;
    return Answer{404,
                  R"({"error":{"code":404,"message":"no such endpoint","status":"NotFound"},)"
                  R"("requestId":"fixture"})",
                  std::chrono::milliseconds(0)};
  }
  bool fileFor(const std::string& name, std::string& content, std::chrono::milliseconds& delay) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = files.find(name);
    if (found == files.end()) return false;
    content = found->second.first;
    delay = found->second.second;
    return true;
  }

  // Guards answers, responders and files; touched by the server's threads
  // and the test.
  std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::map<std::string, Responder> responders;
  std::map<std::string, std::pair<std::string, std::chrono::milliseconds>> files;
  LocalHttpServer http;  // last: stopped before the maps it reads go
};

}  // namespace velvo_test
