#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include <velvomusic/platform/WindowHandle.h>

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#else
#include <velvomusic/platform/PlaybackNotification.h>
#endif

namespace velvo_test {

// The end of a play command as a window hears it, with the values that the
// Windows interface sends as MM_MCINOTIFY's wParam.
enum class Notified : unsigned { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };

inline std::ostream& operator<<(std::ostream& out, Notified status) {
  switch (status) {
    case Notified::Successful: return out << "Successful";
    case Notified::Superseded: return out << "Superseded";
    case Notified::Aborted: return out << "Aborted";
    case Notified::Failure: return out << "Failure";
  }
  return out << "status " << static_cast<unsigned>(status);
}

// A notification target for play commands, and what arrived there.
// Windows: a message-only window on a thread of its own that pumps its
// messages and records each MM_MCINOTIFY. Elsewhere: a VelvoWindow whose
// callable records each call. handle() is the HWND to pass.
class NotificationWindow {
 public:
  struct Entry {
    HWND window;
    Notified status;
    std::thread::id thread;
  };

  NotificationWindow() : log(std::make_shared<Log>()) {
#if defined(_WIN32)
    std::promise<HWND> created;
    auto ready = created.get_future();
    pump = std::thread([this, &created] { run(created); });
    window = ready.get();
    if (window == nullptr) std::abort();
#else
    std::shared_ptr<Log> shared = log;
    target.onPlaybackEnd = [shared](HWND handle, PlaybackNotifyStatus status) {
      shared->add({handle, static_cast<Notified>(status), std::this_thread::get_id()});
    };
    window = &target;
#endif
  }
  NotificationWindow(const NotificationWindow&) = delete;
  NotificationWindow& operator=(const NotificationWindow&) = delete;
  ~NotificationWindow() {
#if defined(_WIN32)
    PostMessageW(window, WM_CLOSE, 0, 0);
    pump.join();
#endif
  }

  HWND handle() const { return window; }

  // Waits until `count` notifications have arrived; all of them so far.
  std::vector<Entry> waitFor(std::size_t count, std::chrono::milliseconds timeout) {
    return log->waitFor(count, timeout);
  }
  std::vector<Entry> snapshot() { return log->waitFor(0, std::chrono::milliseconds(0)); }

 private:
  // Shared with the recording side, so a late notification never finds it gone.
  struct Log {
    std::mutex guard;
    std::condition_variable arrived;
    std::vector<Entry> entries;

    void add(const Entry& entry) {
      {
        std::lock_guard<std::mutex> lock(guard);
        entries.push_back(entry);
      }
      arrived.notify_all();
    }
    std::vector<Entry> waitFor(std::size_t count, std::chrono::milliseconds timeout) {
      std::unique_lock<std::mutex> lock(guard);
      arrived.wait_for(lock, timeout, [&] { return entries.size() >= count; });
      return entries;
    }
  };

#if defined(_WIN32)
  static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<NotificationWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    switch (message) {
      case MM_MCINOTIFY:
        if (self != nullptr) {
          self->log->add({handle, static_cast<Notified>(wParam), std::this_thread::get_id()});
        }
        return 0;
      case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(handle, message, wParam, lParam);
    }
  }

  void run(std::promise<HWND>& created) {
    static const wchar_t kClass[] = L"VelvoTestNotificationWindow";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &NotificationWindow::procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    RegisterClassW(&windowClass);  // fails harmlessly once registered
    HWND handle = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    if (handle != nullptr) SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    created.set_value(handle);
    if (handle == nullptr) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  std::thread pump;
#else
  VelvoWindow target;
#endif
  std::shared_ptr<Log> log;
  HWND window = nullptr;
};

}  // namespace velvo_test
