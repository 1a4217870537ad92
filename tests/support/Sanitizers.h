#pragma once

namespace velvo_test {

// Whether this program runs under ThreadSanitizer, which makes moving tens
// of mebibytes through memory several times slower: tests that only check
// a size limit with a real 64 MiB transfer skip themselves there, since
// under a loaded machine they would reach the 10 s request limit first.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

}  // namespace velvo_test
