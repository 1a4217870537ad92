/*
 * Connects playback-end notifications with plain callables in both directions and puts error codes
 * into words. A relay owns a window object whose end callable shares a core with it; devices hold
 * copies of that callable, so the core can outlive the relay. Destroying the relay marks the core
 * dead, and an end that arrives afterwards returns without reaching the handler.
 */
#include "platform/PlaybackRelay.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <velvomusic/platform/PlaybackNotification.h>

#include "platform/posix/MciErrors.h"

namespace velvo_platform {
namespace {

// Shared with every copy of the window's callable that a device holds, so
// an end that comes after the relay is gone finds it marked dead.
struct RelayCore {
  // Guards `handler` while it is copied and while the relay dies; never
  // held while the handler runs, so the relay may die inside it.
  std::mutex callLock;
  std::atomic<bool> alive{true};
  PlaybackEndHandler handler;
};

class PosixRelay : public PlaybackRelay {
 public:
  explicit PosixRelay(PlaybackEndHandler handler) : core(std::make_shared<RelayCore>()) {
    core->handler = std::move(handler);
    // The lambda captures the core and not `this`, so a copy still held elsewhere stays valid
    // after the relay is destroyed.
    std::shared_ptr<RelayCore> shared = core;
    target.onPlaybackEnd = [shared](HWND, PlaybackNotifyStatus status) {
      try {
        PlaybackEndHandler call;
        {
          std::lock_guard<std::mutex> lock(shared->callLock);
          if (!shared->alive) return;
          call = shared->handler;
        }
        call(static_cast<unsigned>(status), 0);
      } catch (...) {
        // Nothing may leave the notification thread.
      }
    };
  }
  ~PosixRelay() override {
    // Waits only for a copy in progress, not for a running call: a handler copied just before this
    // point can still run after the destructor has returned.
    std::lock_guard<std::mutex> lock(core->callLock);
    core->alive = false;
    // Drops the core's handler now; otherwise its captures would live as long as the last copy of
    // the window's callable.
    core->handler = nullptr;
  }
  // Points into the relay, so it must not be used after the relay is gone. The relay's own
  // callable ignores the HWND it receives.
  HWND window() const override { return const_cast<VelvoWindow*>(&target); }
  // Runs the task on the calling thread before returning; what it throws reaches the caller.
  void run(const std::function<void()>& task) override { task(); }

 private:
  std::shared_ptr<RelayCore> core;
  VelvoWindow target;
};

}  // namespace

std::unique_ptr<PlaybackRelay> makePlaybackRelay(PlaybackEndHandler handler) {
  try {
    return std::make_unique<PosixRelay>(std::move(handler));
  } catch (...) {
    return nullptr;
  }
}

std::function<void(unsigned, std::intptr_t)> hostEndReporter(HWND window) {
  if (window == nullptr || !window->onPlaybackEnd) return nullptr;
  try {
    // The callable is copied but the window is kept as a bare pointer, so it must stay valid for
    // as long as the handler uses it. The second argument is ignored.
    return [window, handler = window->onPlaybackEnd](unsigned status, std::intptr_t) {
      try {
        handler(window, static_cast<PlaybackNotifyStatus>(status));
      } catch (...) {
        // The host's exception must not end the notification thread.
      }
    };
  } catch (...) {
    return nullptr;
  }
}

std::string playbackErrorText(std::uint32_t code) {
  using namespace mci_error;
  switch (code) {
    case kUnrecognizedKeyword: return "The driver cannot recognize the specified command parameter.";
    case kUnrecognizedCommand: return "The driver cannot recognize the specified command.";
    case kInvalidDeviceName: return "The specified device is not open or is not recognized by MCI.";
    case kOutOfMemory: return "Your system does not have enough memory for this task.";
    case kCannotLoadDriver: return "The audio output could not be opened.";
    case kMissingCommandString: return "No command was specified.";
    case kParamOverflow: return "The reply is too long for the buffer given.";
    case kBadInteger: return "The specified integer is invalid for this command.";
    case kMissingParameter: return "The specified command requires a parameter.";
    case kFileNotFound: return "Cannot find the specified file.";
    case kDeviceNotReady: return "The device is not ready.";
    case kInternal: return "The device failed to carry out the command.";
    case kExtensionNotFound: return "Cannot determine the device type from the given filename extension.";
    case kOutOfRange: return "The specified parameter is out of range for the specified command.";
    case kDuplicateAlias: return "The specified alias is already being used in this application.";
    case kMissingDeviceName: return "No device name was given.";
    case kNoClosingQuote: return "A closing double-quotation mark is missing.";
    case kInvalidFile: return "The file is not audio that this device can play.";
    case kNonapplicableFunction: return "Cannot carry out the commands in the order specified.";
    // A code without a text, 0 included, gives an empty string.
    default: return std::string();
  }
}

}  // namespace velvo_platform
