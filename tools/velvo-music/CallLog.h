#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace velvo_cli {

// The library's reports of the run's calls (setCallReportCallback): each
// printed on standard error with --verbose, and kept so that a failure's
// line can name the gateway's request id. Reports come on the library's
// worker threads; `guard` keeps them, the main thread reads them. The
// state is shared with the library's callable, so a late report finds it
// alive after the log is gone.
class CallLog {
 public:
  // Becomes the library's report callable until destroyed.
  explicit CallLog(bool verbose);
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  // The gateway's request id of the last report of `operation` (as the
  // report names it), waiting at most `limit` for one to come: a report
  // follows the call's answer closely, on the worker's thread. Empty when
  // none came or it had none.
  std::string requestIdOf(const std::string& operation, std::chrono::milliseconds limit);

  // One report as a line: "searchMusic: code 401, http 401, ...".
  static std::string describe(const CallReport& report);

 private:
  struct Shared {
    bool verbose = false;
    std::mutex guard;  // guards reports
    std::condition_variable arrived;
    std::vector<CallReport> reports;
    void take(const CallReport& report);
  };
  std::shared_ptr<Shared> shared;
};

}  // namespace velvo_cli
