#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace velvo_test {

// The separator that the library's work directory rule puts after a
// directory: a backslash on Windows, a slash elsewhere.
#if defined(_WIN32)
constexpr char kSeparator[] = "\\";
#else
constexpr char kSeparator[] = "/";
#endif

// The UTF-8 text of `path`. On Windows path::string() would give the ANSI
// code page instead.
inline std::string utf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A path from UTF-8 text. On Windows a path built from a plain std::string
// reads it in the ANSI code page instead.
inline std::filesystem::path fromUtf8(const std::string& text) { return std::filesystem::u8path(text); }

// A fresh directory under the system's temporary folder, removed with all
// its contents when the object goes.
class TempDir {
 public:
  TempDir() {
    const auto base = std::filesystem::temp_directory_path();
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto candidate = base / ("velvo-test-" + std::to_string(entropy()));
      std::error_code error;
      // True only for a directory that this call made.
      if (std::filesystem::create_directory(candidate, error)) {
        root = candidate;
        return;
      }
    }
    std::abort();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }

  const std::filesystem::path& path() const { return root; }
  // The UTF-8 text of the directory.
  std::string text() const { return utf8(root); }
  // The UTF-8 text of the directory followed by kSeparator.
  std::string slashed() const { return text() + kSeparator; }
  // A folder below the directory whose path passes 300 characters (beyond
  // Windows' MAX_PATH of 260), nested 40 characters a level; not created.
  std::filesystem::path deepFolder() const {
    std::filesystem::path folder = root;
    for (int level = 0; utf8(folder).size() <= 300; ++level) {
      folder /= "level" + std::to_string(level) + "-" + std::string(33, 'd');
    }
    return folder;
  }

 private:
  std::filesystem::path root;
};

// Writes `content` to `path`, replacing the file.
inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}
// The same for a path given as UTF-8 text.
inline void writeFile(const std::string& path, const std::string& content) {
  writeFile(fromUtf8(path), content);
}
inline void writeFile(const char* path, const std::string& content) {
  writeFile(fromUtf8(path), content);
}

// The whole content of `path`, or empty text when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::string readFile(const std::string& path) { return readFile(fromUtf8(path)); }
inline std::string readFile(const char* path) { return readFile(fromUtf8(path)); }

}  // namespace velvo_test
