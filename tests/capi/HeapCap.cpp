// The program's operator new and delete, with the limit of HeapCap.h.
// Each block carries, just before what it hands out, where the raw block
// begins and how many bytes were asked for.
#include "HeapCap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace velvo_test {
namespace heap {
namespace {

// Puts a counting layer between the C++ operators and malloc. Each form of operator new below ends
// in take, which checks the limit, places a Header before the block and adds its size to the
// count; each form of operator delete ends in give, which reads that Header to undo both. The
// counters are shared by all threads, while the exemption belongs to one.
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> limit{-1};  // -1: none
std::atomic<int> refused{0};
// Frees a thread from the limit only: its blocks still count in held, and so use up room for the
// others.
thread_local bool exempt = false;

struct Header {
  void* raw;
  std::size_t size;
};

constexpr std::size_t kLeast = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

void* take(std::size_t size, std::size_t alignment) {
  if (!exempt) {
    const std::int64_t cap = limit.load();
    // With a cap of 100 and 90 held, a request for 10 passes and one for 11 is refused. Only the
    // bytes asked for count, not the header or padding.
    if (cap >= 0 && held.load() + static_cast<std::int64_t>(size) > cap) {
      ++refused;
      return nullptr;
    }
  }
  // Plain new passes 0, which would divide by zero in the rounding below.
  if (alignment < kLeast) alignment = kLeast;
  const std::size_t extra = alignment + sizeof(Header);
  // Keeps size + extra from wrapping round to a small block. This null, like malloc's, is not
  // counted in refused.
  if (size > SIZE_MAX - extra) return nullptr;
  void* raw = std::malloc(size + extra);
  if (raw == nullptr) return nullptr;
  auto place = reinterpret_cast<std::uintptr_t>(raw) + sizeof(Header);
  // Rounds up past the header: raw 0x1010 with a 16-byte Header and alignment 64 gives 0x1020,
  // then 0x1040, with the header at 0x1030.
  place = (place + alignment - 1) / alignment * alignment;
  auto* header = reinterpret_cast<Header*>(place) - 1;
  header->raw = raw;
  header->size = size;
  held += static_cast<std::int64_t>(size);
  return reinterpret_cast<void*>(place);
}

void give(void* block) noexcept {
  if (block == nullptr) return;
  auto* header = static_cast<Header*>(block) - 1;
  // The stored size is used, since many forms of delete are given none.
  held -= static_cast<std::int64_t>(header->size);
  std::free(header->raw);
}

void* takeOrThrow(std::size_t size, std::size_t alignment) {
  void* block = take(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

std::int64_t inUse() { return held.load(); }
void limitTo(std::int64_t bytes) { limit = bytes; }
void lift() { limit = -1; }
int refusals() { return refused.load(); }
void exemptThisThread() { exempt = true; }

}  // namespace heap
}  // namespace velvo_test

using velvo_test::heap::give;
using velvo_test::heap::take;
using velvo_test::heap::takeOrThrow;

void* operator new(std::size_t size) { return takeOrThrow(size, 0); }
void* operator new[](std::size_t size) { return takeOrThrow(size, 0); }
// The nothrow forms call take directly, as an exception leaving a noexcept function would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return takeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return takeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return take(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return take(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete(void* block, std::align_val_t) noexcept { give(block); }
void operator delete[](void* block, std::align_val_t) noexcept { give(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { give(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { give(block); }
