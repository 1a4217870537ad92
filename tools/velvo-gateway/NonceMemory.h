#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace velvo_gateway {

// The nonces of accepted requests, each kept for `lifetime` after its
// request's date so that a replayed request is recognised while its date is
// still acceptable. Safe to use from the server's worker threads at once.
class NonceMemory {
 public:
  explicit NonceMemory(std::chrono::seconds lifetime) : lifetime(lifetime) {}

  // Records `nonce` of a request dated `date`; false when it was already
  // recorded. Forgets nonces whose time is past as of `now`.
  bool remember(const std::string& nonce, std::chrono::system_clock::time_point date,
                std::chrono::system_clock::time_point now);

 private:
  std::chrono::seconds lifetime;
  std::mutex guard;  // guards both containers
  std::set<std::string> known;
  std::multimap<std::chrono::system_clock::time_point, std::string> expiries;
};

}  // namespace velvo_gateway
