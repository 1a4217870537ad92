/*
 * Keeps weak references to tickets, pruning expired ones on each add, and cancels by locking each
 * entry and asking its ticket.
 */
#include "api/DownloadRegistry.h"

#include <algorithm>

namespace velvo_api {

void DownloadRegistry::add(const std::shared_ptr<DownloadTicket>& ticket) {
  tickets.erase(std::remove_if(tickets.begin(), tickets.end(),
                               [](const std::weak_ptr<DownloadTicket>& held) { return held.expired(); }),
                tickets.end());
  tickets.push_back(ticket);
}

bool DownloadRegistry::cancel(std::int64_t id) {
  bool cancelled = false;
  for (const std::weak_ptr<DownloadTicket>& held : tickets) {
    const std::shared_ptr<DownloadTicket> ticket = held.lock();
    // The scan goes on after a hit, since two downloads of one id can be listed.
    if (ticket && ticket->id() == id && ticket->cancel()) cancelled = true;
  }
  return cancelled;
}

}  // namespace velvo_api
