#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velvo_platform {

class GstPlaybackDevice;

// The process-wide table of open aliases (lower case). An alias is first
// reserved, so two opens of one alias cannot both proceed, then filled with
// its device, or released when the open failed.
//
// Thread safety: every member may be called from any thread; the table is
// guarded by tableLock, which is held only for the table operation itself.
class AliasRegistry {
 public:
  // The one registry; never destroyed, so a device left open at exit stays
  // valid for GStreamer's threads.
  static AliasRegistry& instance();

  // Reserves `alias`; false when it is reserved or open already.
  bool reserve(const std::string& alias);
  // Gives a reserved alias its open device.
  void fill(const std::string& alias, std::shared_ptr<GstPlaybackDevice> device);
  // Drops the reservation of an alias whose open failed.
  void release(const std::string& alias);
  // The open device of `alias`; null when not open (or still opening).
  std::shared_ptr<GstPlaybackDevice> find(const std::string& alias);
  // Takes the open device of `alias` out of the table; null when not open.
  std::shared_ptr<GstPlaybackDevice> remove(const std::string& alias);
  // Calls `visit` for every open device, outside the table's lock.
  void forEach(const std::function<void(GstPlaybackDevice&)>& visit);

 private:
  AliasRegistry() = default;

  // Guards `devices`; taken by every thread that sends a command.
  std::mutex tableLock;
  // A reserved alias maps to null until its open completes.
  std::map<std::string, std::shared_ptr<GstPlaybackDevice>> devices;
};

}  // namespace velvo_platform
