#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "gateway/GatewaySettingsSource.h"
#include "support/CertificatePem.h"
#include "support/SelfSignedCertificate.h"
#include "support/TempDir.h"

namespace {

using namespace nimbo_signer;

using Environment = std::map<std::string, std::string>;

// The returned function owns a copy of the map, so a temporary such as lookupIn({}) may be passed.
// An unset variable and one set to empty text both come back as empty text, so the caller can't
// tell them apart.
EnvironmentLookup lookupIn(const Environment& environment) {
  return [environment](const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };
}

const char kFullFile[] = R"({"baseUrl":"http://file.test/","region":"file-region",
  "serviceName":"fileservice1","accessKeyId":"FILEID","secretAccessKey":"FILESECRET"})";

// Where each of the five values came from, in the order of the struct.
struct Sources {
  // The members share one type and are filled by position, so two swapped entries in a case still
  // compile.
  GatewaySource baseUrl, region, serviceName, accessKeyId, secretAccessKey;
};

// One letter each keeps a case readable: {F, F, F, E, F} is all from the file but the access key
// id.
constexpr GatewaySource U = GatewaySource::Unset;
constexpr GatewaySource D = GatewaySource::Default;
constexpr GatewaySource E = GatewaySource::Environment;
constexpr GatewaySource F = GatewaySource::File;

// The five values of a GatewaySettings but the CA file, as plain text.
struct Values {
  std::string baseUrl, region, serviceName, accessKeyId, secretAccessKey;
};

struct SettingsCase {
  const char* name;
  Environment environment;
  // Handed over as the file's contents without a file on disk; empty text counts as no settings
  // file and gives no error.
  std::string fileText;
  Values expected;
  Sources sources;
  const char* fileError;  // the start of settingsFileError
};

const SettingsCase kCases[] = {
    {"nothing given", {}, "", {"", "cn-north-1", "", "", ""}, {U, D, U, U, U}, ""},
    {"file only", {}, kFullFile,
     {"http://file.test", "file-region", "fileservice1", "FILEID", "FILESECRET"},
     {F, F, F, F, F}, ""},
    {"environment over file",
     {{"VELVO_GATEWAY_URL", "http://env.test"},
      {"VELVO_GATEWAY_REGION", "env-region"},
      {"VELVO_GATEWAY_SERVICE", "envservice12"},
      {"VELVO_ACCESS_KEY_ID", "ENVID"},
      {"VELVO_SECRET_ACCESS_KEY", "ENVSECRET"}},
     kFullFile,
     {"http://env.test", "env-region", "envservice12", "ENVID", "ENVSECRET"},
     {E, E, E, E, E}, ""},
    {"environment and file mixed", {{"VELVO_ACCESS_KEY_ID", "ENVID"}}, kFullFile,
     {"http://file.test", "file-region", "fileservice1", "ENVID", "FILESECRET"},
     {F, F, F, E, F}, ""},
    {"empty variable leaves the file value", {{"VELVO_ACCESS_KEY_ID", ""}}, kFullFile,
     {"http://file.test", "file-region", "fileservice1", "FILEID", "FILESECRET"},
     {F, F, F, F, F}, ""},
    {"default region", {{"VELVO_GATEWAY_URL", "http://env.test"}}, R"({"accessKeyId":"A"})",
     {"http://env.test", "cn-north-1", "", "A", ""}, {E, D, U, F, U}, ""},
    {"empty member is no value", {}, R"({"serviceName":"","accessKeyId":"A"})",
     {"", "cn-north-1", "", "A", ""}, {U, D, U, F, U}, ""},
    {"malformed file", {{"VELVO_GATEWAY_SERVICE", "envservice12"}}, R"({"accessKeyId":"A",)",
     {"", "cn-north-1", "envservice12", "", ""}, {U, D, E, U, U}, "not JSON (line 1, column 20)"},
    {"file not an object", {}, R"(["http://file.test"])", {"", "cn-north-1", "", "", ""},
     {U, D, U, U, U}, "not a JSON object"},
    {"members of the wrong type", {}, R"({"accessKeyId":7,"secretAccessKey":{"a":1},"region":null})",
     {"", "cn-north-1", "", "", ""}, {U, D, U, U, U}, "member \"accessKeyId\" is not text"},
    {"one wrong member spoils the file", {}, R"({"accessKeyId":"A","secretAccessKey":"S","region":5})",
     {"", "cn-north-1", "", "", ""}, {U, D, U, U, U}, "member \"region\" is not text"},
    {"unknown member", {}, R"({"accessKeyId":"A","secretAccessKey":"S","baseURL":"http://x"})",
     {"", "cn-north-1", "", "", ""}, {U, D, U, U, U}, "unknown member \"baseURL\""},
    {"text after the object", {}, R"({"accessKeyId":"A"} {})", {"", "cn-north-1", "", "", ""},
     {U, D, U, U, U}, "not JSON"},
    {"a NUL and text after the object", {}, std::string(R"({"accessKeyId":"A"})") + '\0' + "garbage",
     {"", "cn-north-1", "", "", ""}, {U, D, U, U, U}, "not JSON (line 1, column 20: a NUL character)"},
    {"a NUL inside the object", {}, std::string("{\n\"accessKeyId\":\"A") + '\0' + "B\"}",
     {"", "cn-north-1", "", "", ""}, {U, D, U, U, U}, "not JSON (line 2, column 17: a NUL character)"},
    {"member twice", {}, R"({"accessKeyId":"A","accessKeyId":"B"})",
     {"", "cn-north-1", "", "", ""}, {U, D, U, U, U}, "not JSON"},
    {"deep nesting", {}, std::string(100000, '['), {"", "cn-north-1", "", "", ""},
     {U, D, U, U, U}, "not JSON"},
    {"one trailing slash dropped", {{"VELVO_GATEWAY_URL", "http://env.test/"}}, "",
     {"http://env.test", "cn-north-1", "", "", ""}, {E, D, U, U, U}, ""},
};

TEST(GatewaySettingsSource, CombinesEnvironmentAndFile) {
  for (const auto& c : kCases) {
    const GatewaySettingsInEffect effect = settingsFromSources(lookupIn(c.environment), c.fileText);
    const GatewaySettings& settings = effect.settings;
    EXPECT_EQ(settings.baseUrl, c.expected.baseUrl) << c.name;
    EXPECT_EQ(settings.region, c.expected.region) << c.name;
    EXPECT_EQ(settings.serviceName, c.expected.serviceName) << c.name;
    EXPECT_EQ(settings.accessKeyId, c.expected.accessKeyId) << c.name;
    EXPECT_EQ(settings.secretAccessKey, c.expected.secretAccessKey) << c.name;
    // An empty text alone can't show its origin: "serviceName":"" in the file must be reported as
    // Unset, not File.
    EXPECT_EQ(effect.sources.baseUrl, c.sources.baseUrl) << c.name;
    EXPECT_EQ(effect.sources.region, c.sources.region) << c.name;
    EXPECT_EQ(effect.sources.serviceName, c.sources.serviceName) << c.name;
    EXPECT_EQ(effect.sources.accessKeyId, c.sources.accessKeyId) << c.name;
    EXPECT_EQ(effect.sources.secretAccessKey, c.sources.secretAccessKey) << c.name;
    // An empty prefix matches any text, so the check of the start below would let an unexpected
    // error through; a case without an error needs the exact comparison.
    if (*c.fileError == '\0') {
      EXPECT_EQ(effect.settingsFileError, "") << c.name;
    } else {
      EXPECT_EQ(effect.settingsFileError.rfind(c.fileError, 0), 0u)
          << c.name << ": " << effect.settingsFileError;
    }
  }
}

TEST(GatewaySettingsSource, ErrorsNeverQuoteTheFile) {
  const std::string secret = "SECRETSECRETSECRETSECRETSECRET00";
  // The secret stands where a parser might echo it: before a missing comma, before the bad escape
  // \q, as a member name, in an array and in a value of the wrong type. The member name matters
  // because the error for an unknown member can carry its name, as with "baseURL" in kCases.
  for (const std::string& text :
       {"{\"secretAccessKey\":\"" + secret + "\" \"accessKeyId\":\"A\"}",
        "{\"secretAccessKey\":\"" + secret + "\\q\"}", "{\"" + secret + "\":1}",
        "[\"" + secret + "\"]", "{\"secretAccessKey\":[\"" + secret + "\"]}"}) {
    const GatewaySettingsInEffect effect = settingsFromSources(lookupIn({}), text);
    EXPECT_FALSE(effect.settingsFileError.empty()) << text;
    // Looks for the first 8 characters only, so an error that quotes a cut-off piece of the secret
    // is caught too. The member name secretAccessKey doesn't match, since the search minds case.
    EXPECT_EQ(effect.settingsFileError.find(secret.substr(0, 8)), std::string::npos)
        << effect.settingsFileError;
    EXPECT_EQ(effect.settings.secretAccessKey, "") << text;
  }
}

TEST(GatewaySettingsSource, ReadsTheFileNamedByTheEnvironment) {
  velvo_test::TempDir dir;
  const auto path = dir.path() / "gateway.json";
  velvo_test::writeFile(path, kFullFile);
  // Only the region is given twice, as file-region and env-region; the file's other values must
  // stay when a variable overrides that one.
  const GatewaySettingsInEffect effect = loadGatewaySettings(
      lookupIn({{"VELVO_GATEWAY_CONFIG", velvo_test::utf8(path)}, {"VELVO_GATEWAY_REGION", "env-region"}}));
  const GatewaySettings& settings = effect.settings;
  EXPECT_EQ(settings.baseUrl, "http://file.test");
  EXPECT_EQ(settings.region, "env-region");
  EXPECT_EQ(settings.accessKeyId, "FILEID");
  EXPECT_EQ(settings.secretAccessKey, "FILESECRET");
  EXPECT_EQ(effect.settingsFile, velvo_test::utf8(path));
  EXPECT_EQ(effect.settingsFileError, "");
}

TEST(GatewaySettingsSource, FileThatCannotBeUsedGivesNothingAndSaysWhy) {
  velvo_test::TempDir dir;
  // An existing file with no text is the error "empty", unlike the empty text given to
  // settingsFromSources in kCases, which is no error.
  const auto empty = dir.path() / "empty.json";
  velvo_test::writeFile(empty, "");
  const auto broken = dir.path() / "broken.json";
  velvo_test::writeFile(broken, R"({"accessKeyId":"FILEID","secretAccessKey":"S","region":1})");
  const struct {
    std::filesystem::path path;
    const char* error;
  } cases[] = {
      {dir.path() / "absent.json", "no such file"},
      {dir.path(), "a directory, not a file"},
      {empty, "empty"},
      {broken, "member \"region\" is not text"},
  };
  for (const auto& c : cases) {
    const GatewaySettingsInEffect effect = loadGatewaySettings(
        lookupIn({{"VELVO_GATEWAY_CONFIG", velvo_test::utf8(c.path)}, {"VELVO_ACCESS_KEY_ID", "ENVID"}}));
    const GatewaySettings& settings = effect.settings;
    EXPECT_EQ(settings.accessKeyId, "ENVID") << c.path;
    EXPECT_EQ(settings.secretAccessKey, "") << c.path;
    EXPECT_EQ(settings.baseUrl, "") << c.path;
    EXPECT_EQ(settings.region, "cn-north-1") << c.path;
    EXPECT_EQ(effect.settingsFile, velvo_test::utf8(c.path));
    EXPECT_EQ(effect.settingsFileError, c.error) << c.path;
  }
}

TEST(GatewaySettingsSource, NoFileNamedIsNoError) {
  // A variable that is set but empty names no file; it must not turn into "no such file" for an
  // empty path.
  const GatewaySettingsInEffect effect = loadGatewaySettings(lookupIn({{"VELVO_GATEWAY_CONFIG", ""}}));
  EXPECT_EQ(effect.settingsFile, "");
  EXPECT_EQ(effect.settingsFileError, "");
}

}  // namespace

namespace {

using namespace nimbo_signer;

// A value the check refuses, in a variable or the settings file: the
// refused source gives nothing, and a refused variable stops the file's
// values too; the reason names the value, never quotes it.
TEST(GatewaySettingsSource, RefusedValuesGiveNothingAndSayWhy) {
  // Valid by itself, so when a case with a bad variable ends without base URL and secret, the
  // variable is the cause and not the file.
  const std::string fullFile =
      R"({"baseUrl":"http://file.test","serviceName":"fileservice1","accessKeyId":"FILEID","secretAccessKey":"FILESECRET"})";
  const std::string injected = "cn-north-1\r\nX-Injected: yes";
  const struct {
    const char* name;
    Environment environment;
    std::string fileText;
    // A bad variable fills this error and leaves the file's error empty, even though the file's
    // values are dropped with it.
    const char* environmentError;  // the start of it; "" for none
    const char* fileError;         // the start of it; "" for none
    // The two long keys pin the limit from both sides: 128 characters are taken, 129 are refused.
    const char* accessKeyId;       // what is taken in the end
  } cases[] = {
      {"CR/LF in the file's region", {},
       R"({"baseUrl":"http://file.test","region":"cn-north-1\r\nX-Injected: yes","accessKeyId":"A","secretAccessKey":"S"})",
       "", "member \"region\": holds a control character", ""},
      {"comma in the file's key id", {}, R"({"accessKeyId":"A,B","secretAccessKey":"S"})", "",
       "member \"accessKeyId\": may hold only ASCII letters", ""},
      {"space in the file's service", {}, R"({"serviceName":"velvo music"})", "",
       "member \"serviceName\": may hold only", ""},
      {"slash in the file's region", {}, R"({"region":"cn/north"})", "", "member \"region\": may hold only", ""},
      {"path in the file's base URL", {}, R"({"baseUrl":"http://file.test/api"})", "",
       "member \"baseUrl\": is not \"http://\" or \"https://\" and a host", ""},
      {"missing CA file in the file", {}, R"({"caFile":"/nonexistent/ca.pem","accessKeyId":"A"})", "",
       "member \"caFile\": no such file", ""},
      {"file refused, variables still used", {{"VELVO_ACCESS_KEY_ID", "ENVID"}},
       R"({"region":"cn\u0000north"})", "", "member \"region\": holds a control character", "ENVID"},
      {"CR/LF in VELVO_ACCESS_KEY_ID", {{"VELVO_ACCESS_KEY_ID", "ENVID\r\nX-Injected: yes"}}, fullFile,
       "VELVO_ACCESS_KEY_ID: holds a control character", "", ""},
      {"tab in VELVO_SECRET_ACCESS_KEY", {{"VELVO_SECRET_ACCESS_KEY", "ENV\tSECRET"}}, fullFile,
       "VELVO_SECRET_ACCESS_KEY: holds a control character", "", ""},
      {"space in VELVO_GATEWAY_REGION", {{"VELVO_GATEWAY_REGION", "cn north"}}, fullFile,
       "VELVO_GATEWAY_REGION: may hold only", "", ""},
      {"slash in VELVO_GATEWAY_SERVICE", {{"VELVO_GATEWAY_SERVICE", "velvo/music"}}, fullFile,
       "VELVO_GATEWAY_SERVICE: may hold only", "", ""},
      {"too long VELVO_ACCESS_KEY_ID", {{"VELVO_ACCESS_KEY_ID", std::string(129, 'K')}}, fullFile,
       "VELVO_ACCESS_KEY_ID: is longer than 128 characters", "", ""},
      {"longest VELVO_ACCESS_KEY_ID", {{"VELVO_ACCESS_KEY_ID", std::string(128, 'K')}}, fullFile, "", "",
       "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK"},
      {"query in VELVO_GATEWAY_URL", {{"VELVO_GATEWAY_URL", "http://env.test?x=1"}}, fullFile,
       "VELVO_GATEWAY_URL: is not", "", ""},
      {"missing VELVO_CA_FILE", {{"VELVO_CA_FILE", "/nonexistent/ca.pem"}}, fullFile,
       "VELVO_CA_FILE: no such file", "", ""},
  };
  for (const auto& c : cases) {
    const GatewaySettingsInEffect effect = settingsFromSources(lookupIn(c.environment), c.fileText);
    EXPECT_EQ(effect.environmentError.rfind(c.environmentError, 0), 0u)
        << c.name << ": " << effect.environmentError;
    // Needed besides the check of the start, which an empty expected text would pass whatever the
    // error says.
    EXPECT_EQ(effect.environmentError.empty(), *c.environmentError == '\0') << c.name;
    EXPECT_EQ(effect.settingsFileError.rfind(c.fileError, 0), 0u)
        << c.name << ": " << effect.settingsFileError;
    EXPECT_EQ(effect.settingsFileError.empty(), *c.fileError == '\0') << c.name;
    EXPECT_EQ(effect.settings.accessKeyId, c.accessKeyId) << c.name;
    // Cases that do take a key id skip this: with the 128-character key the rest still comes from
    // the good file, so base URL and secret aren't empty there.
    if (*c.accessKeyId == '\0') {
      EXPECT_EQ(effect.settings.baseUrl, "") << c.name;
      EXPECT_TRUE(effect.settings.secretAccessKey.empty()) << c.name;
      EXPECT_EQ(effect.sources.secretAccessKey, GatewaySource::Unset) << c.name;
    }
    for (const std::string* reason : {&effect.environmentError, &effect.settingsFileError}) {
      EXPECT_EQ(reason->find("X-Injected"), std::string::npos) << c.name;
      EXPECT_EQ(reason->find("FILESECRET"), std::string::npos) << c.name;
      EXPECT_EQ(reason->find("ENV\tSECRET"), std::string::npos) << c.name;
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would fail
      // here, though they aren't control characters.
      for (char ch : *reason) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << c.name;
    }
  }
}

TEST(GatewaySettingsSource, ControlCharacterInTheFilesPathRefusesTheVariables) {
  // The path is itself the value of a variable, so its newline counts as a refused variable and
  // ENVID isn't taken either.
  const GatewaySettingsInEffect effect = loadGatewaySettings(
      lookupIn({{"VELVO_GATEWAY_CONFIG", "/tmp/a\nb.json"}, {"VELVO_ACCESS_KEY_ID", "ENVID"}}));
  EXPECT_EQ(effect.environmentError, "VELVO_GATEWAY_CONFIG: holds a control character");
  EXPECT_EQ(effect.settingsFile, "");
  EXPECT_EQ(effect.settings.accessKeyId, "");
}

TEST(GatewaySettingsSource, CaFileComesFromTheVariableOverTheFile) {
  velvo_test::TempDir dir;
  const auto envCa = dir.path() / "env-ca.pem";
  const auto fileCa = dir.path() / "file-ca.pem";
  // Both files must exist, because a missing CA file is refused. They hold the same certificate,
  // so only the path in caFile tells which one was chosen.
  const std::string pem = velvo_test::pemOf(velvo_test::SelfSignedCertificate().certificate());
  velvo_test::writeFile(envCa, pem);
  velvo_test::writeFile(fileCa, pem);
  // A Windows path's "\" must be escaped in the JSON text.
  std::string quoted;
  // A folder written \tmp becomes \\tmp; with a single backslash the JSON parser would read \t as
  // a tab.
  for (char c : velvo_test::utf8(fileCa)) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string file = R"({"caFile":")" + quoted + R"("})";
  const GatewaySettingsInEffect fromFile = settingsFromSources(lookupIn({}), file);
  EXPECT_EQ(fromFile.settings.caFile, velvo_test::utf8(fileCa));
  EXPECT_EQ(fromFile.sources.caFile, GatewaySource::File);
  const GatewaySettingsInEffect fromVariable =
      settingsFromSources(lookupIn({{"VELVO_CA_FILE", velvo_test::utf8(envCa)}}), file);
  EXPECT_EQ(fromVariable.settings.caFile, velvo_test::utf8(envCa));
  EXPECT_EQ(fromVariable.sources.caFile, GatewaySource::Environment);
  // Unlike region, caFile has no default: with neither source it stays empty and Unset.
  const GatewaySettingsInEffect none = settingsFromSources(lookupIn({}), "");
  EXPECT_EQ(none.settings.caFile, "");
  EXPECT_EQ(none.sources.caFile, GatewaySource::Unset);
}

}  // namespace
