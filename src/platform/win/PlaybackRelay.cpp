/*
 * Hears the playback device's end notifications on a message-only window and passes them to an end
 * handler. One pump thread owns the window: start() launches it and waits for the window handle,
 * and run() sends it tasks, so tasks and notifications are served by the same thread. Destruction
 * first silences the handler, then closes the window, which ends the message loop so the thread
 * can be joined.
 */
#include "platform/PlaybackRelay.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace velvo_platform {
namespace {

const wchar_t kRelayClass[] = L"VelvoPlaybackRelay";
// Carries a task of run() to the pump; lParam points to it.
constexpr UINT kRunTask = WM_APP + 1;

class WindowsRelay : public PlaybackRelay {
 public:
  explicit WindowsRelay(PlaybackEndHandler endHandler) : handler(std::move(endHandler)) {}
  ~WindowsRelay() override {
    {
      // Waits out a handler that is running on the pump; a later notification finds alive false
      // and is dropped.
      std::lock_guard<std::mutex> lock(callLock);
      alive = false;
    }
    // Posted because only the thread that made a window may destroy it: WM_CLOSE leads to
    // DestroyWindow, WM_DESTROY and the quit message that ends the pump's loop. The join follows,
    // since the pump uses this object until then.
    if (handle != nullptr) PostMessageW(handle, WM_CLOSE, 0, 0);
    if (pump.joinable()) pump.join();
  }

  // Starts the pump and makes its window; false when either fails.
  bool start() {
    std::promise<HWND> created;
    std::future<HWND> ready = created.get_future();
    try {
      pump = std::thread([this, &created] { pumpMessages(created); });
    } catch (...) {
      return false;
    }
    // Blocks until the pump has set the promise; null means no window could be made, and the pump
    // then leaves without entering its loop.
    handle = ready.get();
    return handle != nullptr;
  }

  HWND window() const override { return handle; }

  void run(const std::function<void()>& task) override {
    // Already on the pump thread, for instance inside the end handler, the task runs in place
    // without a message.
    if (GetCurrentThreadId() == pumpThread.load()) {
      task();
      return;
    }
    // Sent, not posted: the caller waits until the pump has run it.
    SendMessageW(handle, kRunTask, 0, reinterpret_cast<LPARAM>(&task));
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WindowsRelay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case MM_MCINOTIFY:
        if (self != nullptr) self->deliver(static_cast<unsigned>(wParam), static_cast<std::intptr_t>(lParam));
        return 0;
      case kRunTask:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  void deliver(unsigned status, std::intptr_t tag) {
    std::lock_guard<std::mutex> lock(callLock);
    if (!alive) return;
    try {
      handler(status, tag);
    } catch (...) {
      // Nothing may leave the window procedure.
    }
  }

  void pumpMessages(std::promise<HWND>& created) {
    pumpThread = GetCurrentThreadId();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowsRelay::procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRelayClass;
    RegisterClassW(&windowClass);  // fails harmlessly once registered
    HWND window = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    // Set only after creation, so the procedure has to bear a null pointer for messages that come
    // earlier.
    if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    created.set_value(window);
    if (window == nullptr) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  PlaybackEndHandler handler;
  // Held while the handler runs and while the relay dies.
  std::mutex callLock;
  bool alive = true;
  std::thread pump;
  std::atomic<DWORD> pumpThread{0};
  HWND handle = nullptr;
};

}  // namespace

std::unique_ptr<PlaybackRelay> makePlaybackRelay(PlaybackEndHandler handler) {
  try {
    auto relay = std::make_unique<WindowsRelay>(std::move(handler));
    if (!relay->start()) return nullptr;
    return relay;
  } catch (...) {
    return nullptr;
  }
}

std::function<void(unsigned, std::intptr_t)> hostEndReporter(HWND window) {
  if (window == nullptr) return nullptr;
  // The host's window hears the very message the device sent.
  return [window](unsigned status, std::intptr_t tag) {
    PostMessageW(window, MM_MCINOTIFY, static_cast<WPARAM>(status), static_cast<LPARAM>(tag));
  };
}

std::string playbackErrorText(std::uint32_t code) {
  wchar_t text[256] = {};
  if (!mciGetErrorStringW(static_cast<MCIERROR>(code), text, 256)) return std::string();
  char narrow[1024] = {};
  // The -1 converts the terminator too, so narrow ends in a null. At most 255 UTF-16 units of
  // three bytes each plus the null make 766 bytes, which fits in 1024.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
  return length > 0 ? std::string(narrow) : std::string();
}

}  // namespace velvo_platform
