// The library's OpenSSL reads no configuration file by itself. A planted
// openssl.cnf names a module of ours as a provider; the module leaves a file
// when it is loaded. Neither the signer's digest nor a TLS transfer through
// libcurl may load it, whether the file sits where OpenSSL looks by default
// (its compiled-in directory; one without a drive letter is taken from the
// root of the current drive) or OPENSSL_CONF names it. A program that asks
// libcrypto for its configuration does load it, which shows the planted
// file would work. Each use runs in a fresh process (velvo_openssl_probe),
// as OpenSSL reads a configuration once per process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using velvo_test::LocalHttpServer;
using velvo_test::TempDir;

fs::path programDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) std::abort();
  return fs::path(path).parent_path();
}

// Runs the probe with `arguments` (none with spaces) and returns its exit
// status, -1 when it could not start or did not end within a minute.
int runProbe(const std::vector<std::wstring>& arguments) {
  const fs::path probe = programDirectory() / "velvo_openssl_probe.exe";
  std::wstring command = L"\"" + probe.wstring() + L"\"";
  for (const std::wstring& argument : arguments) command += L" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  DWORD status = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &status)) {
    TerminateProcess(process.hProcess, 1);
    status = static_cast<DWORD>(-1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

// An environment variable of this process, and so of the probes it starts;
// null removes it.
void setVariable(const wchar_t* name, const wchar_t* value) { SetEnvironmentVariableW(name, value); }

// A file written at `path` with the directories it lacked, removed with
// those directories again when the object goes.
class PlantedFile {
 public:
  PlantedFile(const fs::path& path, const std::string& content) : file(path) {
    fs::path missing;
    for (fs::path folder = path.parent_path(); !folder.empty() && !fs::exists(folder);
         folder = folder.parent_path()) {
      missing = folder;
      if (folder == folder.parent_path()) break;
    }
    made = missing;
    fs::create_directories(path.parent_path());
    velvo_test::writeFile(path, content);
  }
  PlantedFile(const PlantedFile&) = delete;
  PlantedFile& operator=(const PlantedFile&) = delete;
  ~PlantedFile() {
    std::error_code error;
    fs::remove(file, error);
    if (!made.empty()) fs::remove_all(made, error);
  }

 private:
  fs::path file;
  fs::path made;
};

// The programs that loaded the marker module, one a line, as it wrote them.
std::wstring loaders(const fs::path& mark) {
  const std::string bytes = velvo_test::readFile(mark);
  std::wstring programs(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(programs.data(), bytes.data(), programs.size() * sizeof(wchar_t));
  return programs;
}

// One use of OpenSSL and whether it must load the planted configuration.
struct Use {
  const char* name;
  std::vector<std::wstring> arguments;
  bool loads;
};

class PlantedConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    setVariable(L"OPENSSL_CONF", nullptr);
    server.start();
    fs::copy_file(programDirectory() / "velvo_marker_module.dll", module);
  }
  void TearDown() override { setVariable(L"OPENSSL_CONF", nullptr); }

  // A configuration that activates the marker module as a provider.
  std::string configuration() const {
    std::string path = velvo_test::utf8(module);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return "openssl_conf = velvo_init\n"
           "[velvo_init]\n"
           "providers = velvo_providers\n"
           "[velvo_providers]\n"
           "marker = velvo_marker\n"
           "[velvo_marker]\n"
           "module = " + path + "\n"
           "activate = 1\n";
  }

  // Runs each use in a fresh probe and checks whether the probe loaded the
  // module. Other test programs may load it too while the file is planted
  // (their own OpenSSL calls are not the library's); only the probe counts.
  void expectUses() {
    const std::string address = server.url("/answer");
    const std::wstring url(address.begin(), address.end());
    const Use uses[] = {
        {"signer digest", {L"digest"}, false},
        {"signer MAC", {L"mac"}, false},
        {"signer digest, then a lookup outside libcrypto's tables", {L"digest-lookup"}, false},
        {"TLS transfer", {L"transfer", url}, false},
        {"configuration asked for", {L"load-config"}, true},
    };
    const std::wstring probe = (programDirectory() / "velvo_openssl_probe.exe").wstring() + L"\n";
    fs::path mark = module;
    mark += ".loaded";
    for (const Use& use : uses) {
      std::error_code error;
      fs::remove(mark, error);
      EXPECT_EQ(runProbe(use.arguments), 0) << use.name;
      const std::wstring loaded = loaders(mark);
      EXPECT_EQ(loaded.find(probe) != std::wstring::npos, use.loads)
          << use.name << "; loaded by: " << velvo_test::utf8(fs::path(loaded));
    }
  }

  TempDir dir;
  const fs::path module = dir.path() / "velvo_marker_module.dll";
  LocalHttpServer server{LocalHttpServer::Transport::Tls};
};

TEST_F(PlantedConfiguration, DefaultFileIsNotLoaded) {
  char* defaultFile = CONF_get1_default_config_file();
  ASSERT_NE(defaultFile, nullptr);
  const fs::path path = velvo_test::fromUtf8(defaultFile);
  OPENSSL_free(defaultFile);
  ASSERT_FALSE(fs::exists(path)) << "a configuration is there already: " << velvo_test::utf8(path);
  PlantedFile planted(path, configuration());
  expectUses();
}

TEST_F(PlantedConfiguration, FileNamedByOpensslConfIsNotLoaded) {
  const fs::path path = dir.path() / "planted.cnf";
  PlantedFile planted(path, configuration());
  setVariable(L"OPENSSL_CONF", path.wstring().c_str());
  expectUses();
}

}  // namespace
