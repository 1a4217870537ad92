// The pieces a call's report and its two log lines cost, each on its own:
// a line nobody wants (the check alone), the end line formatted, and a
// line handed to a callable that drops it.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Log.h"
#include "service/CallReports.h"

namespace {

CallReport sampleReport() {
  CallReport report;
  report.operation = "searchMusic";
  report.nonce = "{1E822CA5C11F42288EDD974AD0BB17B2}";
  report.requestId = "req-8c1f0e";
  report.httpStatus = 200;
  report.code = 200;
  report.nameLookupMicroseconds = 89;
  report.connectMicroseconds = 188;
  report.firstByteMicroseconds = 1712;
  report.totalMicroseconds = 1770;
  report.attempts = 1;
  return report;
}

void LineNobodyWants(benchmark::State& state) {
  velvo_platform::setLogCallback(LogLevel::Info, LogCallback());
  for (auto _ : state) benchmark::DoNotOptimize(velvo_platform::logEnabled(LogLevel::Info));
}
BENCHMARK(LineNobodyWants);

void DescribeCall(benchmark::State& state) {
  const CallReport report = sampleReport();
  for (auto _ : state) benchmark::DoNotOptimize(velvo_service::describeCall(report));
}
BENCHMARK(DescribeCall);

void StartAndEndLinesDropped(benchmark::State& state) {
  velvo_platform::setLogCallback(LogLevel::Info, [](LogLevel, const char*, const char*) {});
  const CallReport report = sampleReport();
  for (auto _ : state) {
    velvo_service::logCallStart(report.operation, report.nonce, "http://127.0.0.1:8080/music/api/resMusic/searchMusic");
    velvo_service::finishCall(report, false);
  }
  velvo_platform::setLogCallback(LogLevel::Info, LogCallback());
}
BENCHMARK(StartAndEndLinesDropped);

}  // namespace

BENCHMARK_MAIN();
