// velvo-gateway: a local stand-in for the API gateway and the music service,
// for trying a host without credentials for the remote service. It listens
// on 127.0.0.1 only, checks every call's signature against its own key pair
// and serves a demo catalogue with generated WAV tracks.
//
// The first line on standard output is the port it listens on, alone, so
// that a script can read it; --port-file also writes it to a file once the
// port is bound. SIGINT or SIGTERM stops it (Ctrl+C on Windows). Over HTTPS, with a certificate
// and key of the user's or a pair it makes, a later line names the CA file a
// client trusts.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "NewFile.h"
#include "SandboxServer.h"
#include "SelfSignedFiles.h"
#include "StopSignals.h"
#include "gateway/GatewaySettingsSource.h"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Writes "<port>\n" to `path` whole or not at all: into a new file beside
// it, then renamed over it, so a reader that sees the file sees the port.
// Returns why it failed, or empty text.
std::string writePortFile(const std::string& path, int port) {
  const std::string temporary = path + "." + std::to_string(velvo_gateway::processId()) + ".tmp";
  std::string reason;
  std::FILE* file = velvo_gateway::createNewFile(temporary, false, reason);
  if (file == nullptr) return reason;
  const std::string text = std::to_string(port) + "\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    velvo_gateway::removeFile(temporary, reason);
    return "cannot be written";
  }
  // Replaces the file of that name, on Windows too.
  std::error_code renamed;
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    velvo_gateway::removeFile(temporary, reason);
    return renamed.message();
  }
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "velvo-gateway: a local sandbox of the API gateway and the music service.\n"
      "Listens on 127.0.0.1, checks each call's NIMBO2-HMAC-SHA256 signature against\n"
      "its key pair and serves a demo catalogue (12 tracks, 3 collections, WAV tones).\n"
      "The key pair, service and region come from the options, else from the same\n"
      "variables and settings file the library reads (VELVO_ACCESS_KEY_ID,\n"
      "VELVO_SECRET_ACCESS_KEY, VELVO_GATEWAY_SERVICE, VELVO_GATEWAY_REGION,\n"
      "VELVO_GATEWAY_CONFIG). The first output line is the port; over HTTPS a line\n"
      "\"velvo-gateway: CA file <path>\" names the roots a client trusts."};
  app.set_version_flag("--version", "velvo-gateway " VELVO_VERSION);
  const nimbo_signer::GatewaySettingsInEffect loaded = nimbo_signer::loadGatewaySettings(environment);
  nimbo_signer::GatewaySettings keys = loaded.settings;
  int port = 8080;
  int skewSeconds = 900;
  int mediaRate = 0;
  bool verbose = false;
  std::string portFile;
  app.add_option("--port", port, "Port on 127.0.0.1; 0 picks a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--access-key-id", keys.accessKeyId, "Access key id the calls must name");
  std::string givenSecret;
  app.add_option("--secret-access-key", givenSecret,
                 "Secret of the key pair (prefer VELVO_SECRET_ACCESS_KEY: options show in ps)");
  app.add_option("--service", keys.serviceName, "Service name of the credential scope");
  app.add_option("--region", keys.region, "Region of the credential scope");
  app.add_option("--clock-skew", skewSeconds, "Accepted distance of a call's date, in seconds")
      ->check(CLI::Range(0, 86400))
      ->capture_default_str();
  app.add_option("--media-rate", mediaRate,
                 "Serve track files at this many KiB/s (0: unpaced), to watch progress")
      ->check(CLI::Range(0, 1 << 20))
      ->capture_default_str();
  app.add_option("--port-file", portFile,
                 "Once listening, write the port to this file (replaced whole; removed when "
                 "the gateway stops)");
  app.add_flag("--verbose", verbose, "Print one line per request on standard error");
  int workers = 512;
  app.add_option("--workers", workers,
                 "Worker threads: one per connection being served or kept open by a client")
      ->check(CLI::Range(1, 4096))
      ->capture_default_str();
  std::string tlsCertificate;
  std::string tlsKey;
  std::string selfSignedFolder;
  auto* certificateOption =
      app.add_option("--tls-cert", tlsCertificate, "Serve HTTPS with this certificate (PEM; with --tls-key)")
          ->check(CLI::ExistingFile);
  auto* keyOption = app.add_option("--tls-key", tlsKey, "The private key of --tls-cert (PEM)")
                        ->check(CLI::ExistingFile);
  certificateOption->needs(keyOption);
  keyOption->needs(certificateOption);
  app.add_option("--tls-self-signed", selfSignedFolder,
                 "Serve HTTPS with a CA and a certificate for localhost and 127.0.0.1 made now, written\n"
                 "to this folder as ca.pem (the CA file to trust), server.pem and server.key")
      ->excludes(certificateOption)
      ->excludes(keyOption);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help is not a failure; every other parse error is bad usage.
    return app.exit(error) == 0 ? 0 : 2;
  }

  if (!givenSecret.empty()) keys.secretAccessKey = givenSecret;
  if (!loaded.environmentError.empty()) {
    std::fprintf(stderr, "velvo-gateway: the VELVO_* variables cannot be used: %s\n",
                 loaded.environmentError.c_str());
    return 2;
  }
  if (!loaded.settingsFileError.empty()) {
    std::fprintf(stderr, "velvo-gateway: the settings file %s cannot be used: %s\n",
                 loaded.settingsFile.c_str(), loaded.settingsFileError.c_str());
    return 2;
  }

  if (keys.accessKeyId.empty() || keys.secretAccessKey.empty() || keys.serviceName.empty()) {
    std::fprintf(stderr,
                 "velvo-gateway: a key pair and a service name are needed: set "
                 "VELVO_ACCESS_KEY_ID, VELVO_SECRET_ACCESS_KEY and VELVO_GATEWAY_SERVICE "
                 "(or --access-key-id, --secret-access-key, --service)\n");
    return 2;
  }
  if (keys.region.empty()) keys.region = "cn-north-1";

  // A stop request goes to one waiting thread, which stops the server; on
  // POSIX systems every other thread, the server's included, inherits the
  // blocked signal mask.
  velvo_gateway::StopSignals stopSignals;

  std::string caFile;
  if (!selfSignedFolder.empty()) {
    velvo_gateway::SelfSignedFiles files;
    std::string error;
    if (!velvo_gateway::makeSelfSignedFiles(selfSignedFolder, files, error)) {
      std::fprintf(stderr, "velvo-gateway: cannot make the TLS files: %s\n", error.c_str());
      return 1;
    }
    tlsCertificate = files.certificateFile;
    tlsKey = files.keyFile;
    caFile = files.caFile;
  }

  velvo_gateway::SandboxOptions options;
  options.tlsCertificateFile = tlsCertificate;
  options.tlsKeyFile = tlsKey;
  options.keys = keys;
  options.allowedSkew = std::chrono::seconds(skewSeconds);
  options.mediaKibPerSecond = mediaRate;
  options.workerThreads = static_cast<std::size_t>(workers);
  options.log = verbose ? stderr : nullptr;
  velvo_gateway::SandboxServer server(options);

  if (!server.tlsUsable()) {
    std::fprintf(stderr, "velvo-gateway: the TLS certificate and key cannot be used together\n");
    return 2;
  }
  errno = 0;
  const int bound = server.bind(port);
  if (bound <= 0) {
    const int reason = errno;
    std::fprintf(stderr, "velvo-gateway: cannot listen on 127.0.0.1:%d: %s\n", port,
                 reason != 0 ? std::strerror(reason) : "the port cannot be bound");
    return 1;
  }
  if (!portFile.empty()) {
    const std::string failure = writePortFile(portFile, bound);
    if (!failure.empty()) {
      std::fprintf(stderr, "velvo-gateway: cannot write the port to %s: %s\n", portFile.c_str(),
                   failure.c_str());
      return 1;
    }
  }
  std::printf("%d\n", bound);
  std::printf("velvo-gateway: serving %zu tracks and %zu collections at %s (service %s, region "
              "%s, access key id %s)\n",
              server.catalogue().tracks.size(), server.catalogue().collections.size(),
              server.baseUrl().c_str(), keys.serviceName.c_str(), keys.region.c_str(),
              keys.accessKeyId.c_str());
  if (!caFile.empty()) std::printf("velvo-gateway: CA file %s\n", caFile.c_str());
  std::fflush(stdout);

  std::thread watcher([&server, &stopSignals] {
    stopSignals.wait();
    server.stop();
  });
  const bool served = server.run();
  // When the server ended by itself, wake the watcher so it can be joined.
  stopSignals.wake();
  watcher.join();
  if (!portFile.empty()) {
    std::string ignored;
    velvo_gateway::removeFile(portFile, ignored);
  }
  return served ? 0 : 1;
}
