/*
 * Maps each alias to its device behind one mutex, with a null device standing for an open still
 * under way. Devices are handed out as shared pointers, so a caller can go on using one that
 * another thread has just removed. For find and remove a null entry counts as not open.
 */
#include "platform/posix/AliasRegistry.h"

#include <utility>
#include <vector>

namespace velvo_platform {

AliasRegistry& AliasRegistry::instance() {
  static AliasRegistry* registry = new AliasRegistry();
  return *registry;
}

bool AliasRegistry::reserve(const std::string& alias) {
  std::lock_guard<std::mutex> lock(tableLock);
  return devices.emplace(alias, nullptr).second;
}

void AliasRegistry::fill(const std::string& alias, std::shared_ptr<GstPlaybackDevice> device) {
  std::lock_guard<std::mutex> lock(tableLock);
  devices[alias] = std::move(device);
}

void AliasRegistry::release(const std::string& alias) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(alias);
  // A filled entry is kept, so only a bare reservation can be dropped here.
  if (found != devices.end() && !found->second) devices.erase(found);
}

std::shared_ptr<GstPlaybackDevice> AliasRegistry::find(const std::string& alias) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(alias);
  return found == devices.end() ? nullptr : found->second;
}

std::shared_ptr<GstPlaybackDevice> AliasRegistry::remove(const std::string& alias) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(alias);
  if (found == devices.end() || !found->second) return nullptr;
  std::shared_ptr<GstPlaybackDevice> device = std::move(found->second);
  devices.erase(found);
  return device;
}

void AliasRegistry::forEach(const std::function<void(GstPlaybackDevice&)>& visit) {
  // Pointers are copied first: a visit may then call the registry again without deadlocking on
  // tableLock, and a device removed meanwhile lives until the loop ends.
  std::vector<std::shared_ptr<GstPlaybackDevice>> open;
  {
    std::lock_guard<std::mutex> lock(tableLock);
    for (const auto& entry : devices) {
      if (entry.second) open.push_back(entry.second);
    }
  }
  for (const auto& device : open) visit(*device);
}

}  // namespace velvo_platform
