#include "NonceMemory.h"

namespace velvo_gateway {

bool NonceMemory::remember(const std::string& nonce, std::chrono::system_clock::time_point date,
                           std::chrono::system_clock::time_point now) {
  std::lock_guard<std::mutex> lock(guard);
  while (!expiries.empty() && expiries.begin()->first < now) {
    known.erase(expiries.begin()->second);
    expiries.erase(expiries.begin());
  }
  if (!known.insert(nonce).second) return false;
  // Kept until the request's date could no longer pass the skew check.
  expiries.emplace(std::max(date, now) + lifetime, nonce);
  return true;
}

}  // namespace velvo_gateway
