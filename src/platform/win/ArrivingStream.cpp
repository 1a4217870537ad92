/*
 * Turns reads and seeks of a COM stream into waits on an ArrivingFile, so a consumer sees one file
 * while its bytes are still coming. The stream holds only a place and a share of the ArrivingFile.
 * Read copies the place, waits, fills the buffer and stores the new place, while Seek sets the
 * place and Stat reports the length. Both Stat and a seek from the end wait until the length is
 * known. Calls that would change the contents are refused. The object lives by its reference
 * count, which starts at one for the caller of makeArrivingStream.
 */
#include "platform/win/ArrivingStream.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace velvo_platform {
namespace {

class ArrivingStream final : public IStream {
 public:
  ArrivingStream(std::shared_ptr<ArrivingFile> arriving, std::wstring name)
      : arriving(std::move(arriving)), name(std::move(name)) {}
  ArrivingStream(const ArrivingStream&) = delete;
  ArrivingStream& operator=(const ArrivingStream&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone once the object deletes itself.
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }

  // ISequentialStream
  HRESULT STDMETHODCALLTYPE Read(void* out, ULONG size, ULONG* read) override {
    if (read != nullptr) *read = 0;
    if (out == nullptr) return STG_E_INVALIDPOINTER;
    std::int64_t at = 0;
    {
      // Held only for the copy: the waits below can be long, and a Seek or another Read must not
      // block on this lock meanwhile.
      std::lock_guard<std::mutex> lock(placeLock);
      at = place;
    }
    // One wait for the whole request: the host hears one Buffering for a
    // window the source asks for, not one for every piece the network
    // brings while it fills.
    const ArrivingFile::ReadStatus ready = arriving->waitForBytes(at, size, nullptr);
    // End is let through here, since bytes may still lie between the place and the end; the loop
    // below picks them up.
    if (ready == ArrivingFile::ReadStatus::Failed || ready == ArrivingFile::ReadStatus::Cancelled) {
      return STG_E_READFAULT;
    }
    ULONG filled = 0;
    // One read may bring less than asked, so the loop goes on until the buffer is full or the file
    // ends. With 150 bytes in the file, a request for 80 at place 100 gets 50, then End: the place
    // becomes 150 and the answer is S_FALSE.
    while (filled < size) {
      std::size_t got = 0;
      const ArrivingFile::ReadStatus status =
          arriving->read(at + filled, static_cast<char*>(out) + filled, size - filled, got);
      if (status == ArrivingFile::ReadStatus::Data) {
        filled += static_cast<ULONG>(got);
        continue;
      }
      if (status == ArrivingFile::ReadStatus::End) break;
      return STG_E_READFAULT;  // Failed or Cancelled: nothing more comes
    }
    {
      // Reached only when no read failed, so after a failure the place is still where the request
      // began.
      std::lock_guard<std::mutex> lock(placeLock);
      place = at + filled;
    }
    if (read != nullptr) *read = filled;
    return filled == size ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
    if (written != nullptr) *written = 0;
    return STG_E_ACCESSDENIED;
  }

  // IStream
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* moved) override {
    std::int64_t base = 0;
    if (origin == STREAM_SEEK_END) {
      // Waits without placeLock, as the length may not be known yet; a negative answer means there
      // is none to count from.
      base = arriving->waitForLength();
      if (base < 0) return STG_E_READFAULT;
    } else if (origin == STREAM_SEEK_CUR) {
      std::lock_guard<std::mutex> lock(placeLock);
      base = place;
    } else if (origin != STREAM_SEEK_SET) {
      return STG_E_INVALIDFUNCTION;
    }
    // The move is signed: from the end of a 1000-byte file, -128 gives 872. A target before the
    // start is refused with the place unchanged, while one past the end is accepted.
    const std::int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    {
      std::lock_guard<std::mutex> lock(placeLock);
      place = target;
    }
    if (moved != nullptr) moved->QuadPart = static_cast<ULONGLONG>(target);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  // Nothing is ever written, so there is nothing to flush and success is the true answer.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return STG_E_REVERTED; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    // Zeroing first leaves pwcsName null when the caller asks for no name, and the times and other
    // unset fields zero.
    std::memset(stat, 0, sizeof *stat);
    const std::int64_t length = arriving->waitForLength();
    if (length < 0) return STG_E_READFAULT;
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(length);
    stat->grfMode = STGM_READ | STGM_SHARE_DENY_NONE;
    if ((flags & STATFLAG_NONAME) == 0) {
      // Counts the terminator: a name of 5 characters takes 6 * 2 = 12 bytes. The memory comes
      // from CoTaskMemAlloc because the caller of Stat owns the name and frees it with
      // CoTaskMemFree.
      const std::size_t bytes = (name.size() + 1) * sizeof(wchar_t);
      stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (stat->pwcsName == nullptr) return E_OUTOFMEMORY;
      std::memcpy(stat->pwcsName, name.c_str(), bytes);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
    if (clone != nullptr) *clone = nullptr;
    return E_NOTIMPL;
  }

 private:
  // Private, so that Release alone can destroy the stream; one on the stack or a plain delete from
  // outside does not compile.
  ~ArrivingStream() = default;

  std::atomic<ULONG> references{1};
  const std::shared_ptr<ArrivingFile> arriving;
  const std::wstring name;
  std::mutex placeLock;  // guards place; any of the callers' threads
  std::int64_t place = 0;
};

}  // namespace

IStream* makeArrivingStream(std::shared_ptr<ArrivingFile> arriving, const std::wstring& name) {
  // Copying the name can throw as well as the allocation of the object, so both happen inside the
  // try.
  try {
    return new ArrivingStream(std::move(arriving), name);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace velvo_platform
