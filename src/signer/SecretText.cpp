/*
 * Owns secret bytes in a heap buffer and wipes them before the memory is given back. Construction
 * from text goes through the string_view constructor, which allocates the exact size; moves only
 * pass the pointer on. Destruction, clear() and move assignment all end in release(), the single
 * place that wipes, reports to the test observer and frees. An empty value made from empty text
 * has no buffer at all.
 */
#include "signer/SecretText.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace nimbo_signer {
namespace {

std::atomic<SecretText::ReleaseObserver>& releaseObserver() {
  static std::atomic<SecretText::ReleaseObserver> observer{nullptr};
  return observer;
}

}  // namespace

void wipeBytes(void* bytes, std::size_t size) noexcept {
  if (bytes != nullptr && size != 0) OPENSSL_cleanse(bytes, size);
}

SecretText::SecretText(std::string_view text) {
  if (text.empty()) return;
  bytes = new char[text.size()];
  length = capacity = text.size();
  std::memcpy(bytes, text.data(), length);
}

// A string_view must not be built from a null pointer, so null becomes empty text.
SecretText::SecretText(const char* text)
    : SecretText(text == nullptr ? std::string_view() : std::string_view(text)) {}

SecretText::SecretText(const std::string& text) : SecretText(std::string_view(text)) {}

SecretText::SecretText(const SecretText& other) : SecretText(other.view()) {}

SecretText::SecretText(SecretText&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      length(std::exchange(other.length, 0)),
      capacity(std::exchange(other.capacity, 0)) {}

SecretText& SecretText::operator=(const SecretText& other) {
  // The copy is complete before the old value is released, so a failed allocation leaves this
  // object unchanged.
  if (this != &other) *this = SecretText(other);
  return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  // Without this check, a self-move would free the very buffer it is about to take over.
  if (this != &other) {
    release();
    bytes = std::exchange(other.bytes, nullptr);
    length = std::exchange(other.length, 0);
    capacity = std::exchange(other.capacity, 0);
  }
  return *this;
}

SecretText::~SecretText() { release(); }

SecretText SecretText::zeroed(std::size_t size) {
  SecretText text;
  if (size == 0) return text;
  text.bytes = new char[size]();
  text.length = text.capacity = size;
  return text;
}

void SecretText::clear() noexcept { release(); }

void SecretText::shrink(std::size_t size) noexcept {
  if (size >= length) return;
  // Only length drops; capacity still covers the whole buffer. A 64-byte buffer shrunk to 32 has
  // its tail wiped now and all 64 bytes wiped again on release.
  wipeBytes(bytes + size, length - size);
  length = size;
}

void SecretText::release() noexcept {
  if (bytes == nullptr) return;
  wipeBytes(bytes, capacity);
  // The observer must run between the wipe and the delete, while the memory is still valid to
  // read.
  if (const ReleaseObserver observer = releaseObserver().load()) observer(bytes, capacity);
  delete[] bytes;
  bytes = nullptr;
  length = capacity = 0;
}

void SecretText::observeReleasesForTesting(ReleaseObserver observer) noexcept {
  releaseObserver().store(observer);
}

bool operator==(const SecretText& a, const SecretText& b) noexcept { return a.view() == b.view(); }

}  // namespace nimbo_signer
