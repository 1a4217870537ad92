#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace nimbo_signer {

// Overwrites `size` bytes at `bytes` in a way the compiler keeps
// (OPENSSL_cleanse): the one wipe every secret of the library goes through.
void wipeBytes(void* bytes, std::size_t size) noexcept;

// Text that holds a secret: a secret access key, signing-key material, the
// bytes of a settings file. Its bytes live in one buffer of its own, sized
// when the value is set and never grown in place, and they are wiped
// before that buffer is freed: on destruction, on clear(), and on every
// assignment, copy or move, which wipes the value it replaces. A move hands
// the buffer over whole and leaves the source empty, so no copy stays
// behind. What the type cannot reach is a copy the caller made elsewhere
// (a std::string it was built from stays the caller's to wipe).
// Not synchronised: one thread at a time, like std::string.
class SecretText {
 public:
  SecretText() noexcept = default;
  // Explicit from other text, so that no expression silently makes a
  // temporary copy of a secret (`flag ? text : secret` does not compile);
  // assignment from any text is fine.
  explicit SecretText(std::string_view text);
  explicit SecretText(const std::string& text);
  SecretText(const char* text);  // NOLINT: literals, in tests above all
  SecretText(const SecretText& other);
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(const SecretText& other);
  SecretText& operator=(SecretText&& other) noexcept;
  template <typename Text, typename = std::enable_if_t<
                               std::is_convertible_v<const Text&, std::string_view> &&
                               !std::is_same_v<Text, SecretText>>>
  SecretText& operator=(const Text& text) {
    return *this = SecretText(std::string_view(text));
  }
  ~SecretText();

  // `size` zero bytes, for a reader to fill in place through data().
  static SecretText zeroed(std::size_t size);

  char* data() noexcept { return bytes; }
  const char* data() const noexcept { return bytes; }
  std::size_t size() const noexcept { return length; }
  bool empty() const noexcept { return length == 0; }
  std::string_view view() const noexcept { return {bytes, length}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT

  // Wipes and frees the value; the text is empty afterwards.
  void clear() noexcept;
  // Keeps the first `size` bytes (no more than size()); the rest are wiped
  // where they lie. Allocates nothing.
  void shrink(std::size_t size) noexcept;

  // Tests only: `observer` is called with every buffer of this type just
  // before it is freed, after its wipe, so a test can see what freed memory
  // held. Null stops it. Process-wide; set it while no other thread uses
  // the type.
  using ReleaseObserver = void (*)(const char* bytes, std::size_t size);
  static void observeReleasesForTesting(ReleaseObserver observer) noexcept;

 private:
  void release() noexcept;

  char* bytes = nullptr;
  std::size_t length = 0;    // of the value
  std::size_t capacity = 0;  // of the buffer: what is wiped and freed
};

// Comparisons by bytes, for tests and checks; not constant time.
bool operator==(const SecretText& a, const SecretText& b) noexcept;
inline bool operator!=(const SecretText& a, const SecretText& b) noexcept { return !(a == b); }
template <typename Text, typename = std::enable_if_t<
                             std::is_convertible_v<const Text&, std::string_view> &&
                             !std::is_same_v<Text, SecretText>>>
bool operator==(const SecretText& a, const Text& b) {
  return a.view() == std::string_view(b);
}
template <typename Text, typename = std::enable_if_t<
                             std::is_convertible_v<const Text&, std::string_view> &&
                             !std::is_same_v<Text, SecretText>>>
bool operator==(const Text& a, const SecretText& b) {
  return b == a;
}
template <typename Text, typename = std::enable_if_t<
                             std::is_convertible_v<const Text&, std::string_view> &&
                             !std::is_same_v<Text, SecretText>>>
bool operator!=(const SecretText& a, const Text& b) {
  return !(a == b);
}
template <typename Text, typename = std::enable_if_t<
                             std::is_convertible_v<const Text&, std::string_view> &&
                             !std::is_same_v<Text, SecretText>>>
bool operator!=(const Text& a, const SecretText& b) {
  return !(b == a);
}

}  // namespace nimbo_signer
