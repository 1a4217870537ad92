#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/DownloadTicket.h"

namespace velvo_api {

// The downloads one wrapper started, for cancelDownload. It keeps no
// download alive: each ticket belongs to its request's worker thread and
// drops out of the list when that thread lets it go, so downloads outlive
// the wrapper untouched. Used on the host's calling thread only, like the
// wrapper's operations; not synchronised.
class DownloadRegistry {
 public:
  // Records `ticket`, forgetting the downloads that have ended.
  void add(const std::shared_ptr<DownloadTicket>& ticket);
  // Cancels every download of `id` still running; true when there was one.
  bool cancel(std::int64_t id);

 private:
  std::vector<std::weak_ptr<DownloadTicket>> tickets;
};

}  // namespace velvo_api
