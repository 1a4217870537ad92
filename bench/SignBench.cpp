// Cost of one gateway signature against the bare digest work it needs.
//
// SignGatewayRequest: one signGatewayRequest of a typical endpoint call.
// BareDigestWork: the two SHA-256 (body, canonical request) and five
// HMAC-SHA256 (four key steps, the signature) over the same texts, with
// contexts made once. The ratio of the two is the signer's overhead.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdlib>
#include <string>

#include "signer/FormatUtc.h"
#include "signer/NimboSignerImpl.h"
#include "signer/Nonce.h"
#include "gateway/GatewaySigningDetail.h"
#include "gateway/SignGatewayRequest.h"

namespace {

using namespace nimbo_signer;

// A catalogue search as the service client sends it: every value is text.
const char kUrl[] = "http://gw.velvo.test/music/api/resMusic/searchMusic";
// The closing newline is part of the body, so it is hashed with the rest; changing any byte here
// changes the payload hash and everything derived from it.
const char kBody[] =
    "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\"rainy day\","
    "\"sort\":\"hot\"}\n";

// Shared by the whole-signature benchmark, the text preparation and the stage benchmarks, so their
// timings stay comparable.
GatewaySettings benchSettings() {
  GatewaySettings settings;
  settings.baseUrl = "http://gw.velvo.test";
  settings.region = "cn-north-1";
  settings.serviceName = "velvomusic01";
  settings.accessKeyId = "0123456789ABCDEF0123456789ABCDEF";
  settings.secretAccessKey = "FEDCBA9876543210FEDCBA9876543210";
  return settings;
}

void SignGatewayRequest(benchmark::State& state) {
  // Built before the loop, so filling in the settings is not timed.
  const GatewaySettings settings = benchSettings();
  for (auto _ : state) {
    bool signedOk = false;
    GatewaySignature signature = signGatewayRequest(settings, kUrl, kBody, signedOk);
    if (!signedOk) state.SkipWithError("signing failed");
    benchmark::DoNotOptimize(signature);
  }
}
BENCHMARK(SignGatewayRequest);

// The texts one signature digests, taken from the signer's own stages.
struct SignatureTexts {
  std::string body = kBody;
  std::string canonicalRequest;
  std::string stringToSign;
  std::string firstKey;
  std::string date;
  std::string region;
  std::string service;
};

// Runs the signer's stages once in dependency order: the headers go into the request, the
// canonical request is built from it, and its digest goes into the string to sign.
SignatureTexts signatureTexts() {
  const GatewaySettings settings = benchSettings();
  NimboSignerImpl impl({settings.accessKeyId, settings.secretAccessKey}, settings.serviceName,
                       settings.region);
  SigningRequest request = makeGatewaySigningRequest(kUrl, kBody);
  // One clock reading feeds both formats, so the day and the timestamp agree even around midnight
  // UTC: 2024-01-02 03:04:05 gives "20240102" and "20240102T030405Z".
  const auto now = std::chrono::system_clock::now();
  SignatureTexts texts;
  texts.date = formatUtc(now, "%Y%m%d");
  const std::string dateTime = formatUtc(now, "%Y%m%dT%H%M%SZ");
  // Both headers must be in place before canonicalRequest reads the request below.
  request.setHeader("x-nimbo-date", dateTime);
  request.setHeader("x-nimbo-nonce", "{6F9619FF8B86D011B42D00C04FC964FF}");
  texts.canonicalRequest = impl.canonicalRequest(request, impl.payloadHash(request)).text;
  texts.stringToSign = impl.stringToSign(dateTime, texts.date,
                                         Sha256().digestHex(texts.canonicalRequest).value,
                                         settings.region, settings.serviceName);
  // The key of the first HMAC step is the prefix joined to the secret: 6 + 32 = 38 bytes here,
  // under SHA-256's 64-byte block, so HMAC pads it and needs no extra digest to shorten it.
  texts.firstKey = "NIMBO2" + std::string(settings.secretAccessKey.view());
  texts.region = settings.region;
  texts.service = settings.serviceName;
  return texts;
}

void BareDigestWork(benchmark::State& state) {
  const SignatureTexts texts = signatureTexts();
  // Fetched once up front, so the loop pays for no algorithm lookup.
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  EVP_MAC_CTX* hmac = EVP_MAC_CTX_new(mac);
  // A writable array because the parameter constructor takes a non-const char pointer; the length
  // 0 passed with it makes OpenSSL measure the string itself.
  char digestName[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_end()};
  // The digest choice stays with the context, which is why each later EVP_MAC_init can pass null
  // parameters and give only a new key.
  if (EVP_MAC_CTX_set_params(hmac, params) != 1) state.SkipWithError("no HMAC-SHA256");

  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hashLength = 0;
  auto sha256 = [&](const std::string& text) {
    EVP_DigestInit_ex(digest, md, nullptr);
    EVP_DigestUpdate(digest, text.data(), text.size());
    EVP_DigestFinal_ex(digest, hash, &hashLength);
  };
  unsigned char key[EVP_MAX_MD_SIZE];
  size_t keyLength = 0;
  // The key passed in may be the output buffer itself: EVP_MAC_init takes it in before
  // EVP_MAC_final overwrites the buffer, so steps chain without a copy.
  auto step = [&](const std::string& data, const unsigned char* k, size_t kLength) {
    EVP_MAC_init(hmac, k, kLength, nullptr);
    EVP_MAC_update(hmac, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MAC_final(hmac, key, &keyLength, sizeof key);
  };

  for (auto _ : state) {
    sha256(texts.body);
    sha256(texts.canonicalRequest);
    // Each step's 32-byte result keys the next one: date, region, service, then the fixed
    // terminator give the signing key, and the last step signs the string. Reordering them would
    // give another signature.
    step(texts.date, reinterpret_cast<const unsigned char*>(texts.firstKey.data()),
         texts.firstKey.size());
    step(texts.region, key, keyLength);
    step(texts.service, key, keyLength);
    step("nimbo2_request", key, keyLength);
    step(texts.stringToSign, key, keyLength);
    benchmark::DoNotOptimize(hash);
    benchmark::DoNotOptimize(key);
  }

  EVP_MAC_CTX_free(hmac);
  EVP_MD_CTX_free(digest);
  EVP_MAC_free(mac);
  EVP_MD_free(md);
}
BENCHMARK(BareDigestWork);

// The stages of one signature on their own, to show where its time goes.
void StageNonce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(makeNonce());
}
BENCHMARK(StageNonce);

void StageSigningRequest(benchmark::State& state) {
  for (auto _ : state) {
    SigningRequest request = makeGatewaySigningRequest(kUrl, kBody);
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(StageSigningRequest);

// The date and nonce are fixed and set outside the loop, so each pass handles the same request;
// the timing includes the payload hash as well as the canonical text.
void StageCanonicalRequest(benchmark::State& state) {
  const GatewaySettings settings = benchSettings();
  NimboSignerImpl impl({settings.accessKeyId, settings.secretAccessKey}, settings.serviceName,
                       settings.region);
  SigningRequest request = makeGatewaySigningRequest(kUrl, kBody);
  request.setHeader("x-nimbo-date", "20240102T030405Z");
  request.setHeader("x-nimbo-nonce", "{6F9619FF8B86D011B42D00C04FC964FF}");
  for (auto _ : state) {
    benchmark::DoNotOptimize(impl.canonicalRequest(request, impl.payloadHash(request)));
  }
}
BENCHMARK(StageCanonicalRequest);

// The five HMAC-SHA256 of a signature, each with a context of its own.
void StageKeyAndSignature(benchmark::State& state) {
  const SignatureTexts texts = signatureTexts();
  const GatewaySettings settings = benchSettings();
  NimboSignerImpl impl({settings.accessKeyId, settings.secretAccessKey}, settings.serviceName,
                       settings.region);
  for (auto _ : state) {
    // Uses the date saved with the string to sign rather than the clock, so key and text stay
    // matched if a run passes midnight.
    const SecretText key = impl.signingKey(settings.secretAccessKey, texts.date,
                                           settings.region, settings.serviceName);
    benchmark::DoNotOptimize(impl.signatureOf(texts.stringToSign, key));
  }
}
BENCHMARK(StageKeyAndSignature);

}  // namespace

// Supplies main and the library's command-line flags; --benchmark_filter=Stage, for example, runs
// just the four stage benchmarks.
BENCHMARK_MAIN();
