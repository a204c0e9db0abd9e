// A search of a regular expression from one place after another (search(subject, pos) from the
// end of each match, as the series search reads its descriptions) over a 20 KB subject that is not
// ASCII and holds 4,000 matches, beside one finditer pass over the same subject. The two run in
// alternation (A B A B ...), both find the same matches, and the ratio loop / finditer is printed
// at the end: near 1 when the loop costs what one pass costs, far above it when each search looks
// at the whole subject again.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "e2/text/regex.hpp"
#include "interpreterfixture.hpp"

namespace {

namespace text = e2::text;

constexpr int kMatches = 4000;

struct Fixture {
  std::string subject;
  text::Regex pattern{R"re(T([^ ]+) )re", text::RegexFlag::DotAll};
  double finditerSeconds = 0;
  double loopSeconds = 0;

  Fixture() {
    for (int i = 0; i < kMatches; ++i) subject += fmt::format("\u00e9T{} ", i % 10);  // "éT7 ": 5 bytes
  }
};

Fixture& fixture() { return sharedFixture<Fixture>(); }

void SearchLoop4000MatchesIn20KB(benchmark::State& state) {
  auto& f = fixture();
  f.finditerSeconds = f.loopSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const std::size_t whole = f.pattern.finditer(f.subject).size();
    const double a = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t0 = std::chrono::steady_clock::now();
    std::size_t looped = 0;
    const text::Regex::Subject subject(f.subject);
    std::size_t pos = 0;
    while (auto m = f.pattern.search(subject, pos)) {
      ++looped;
      pos = static_cast<std::size_t>(m->end());
    }
    const double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (whole != kMatches || looped != kMatches) {
      state.SkipWithError(fmt::format("finditer found {}, the loop {} matches of {}", whole, looped, kMatches).c_str());
      return;
    }
    f.finditerSeconds += a;
    f.loopSeconds += b;
    state.SetIterationTime(a + b);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["finditer_ms"] = benchmark::Counter(f.finditerSeconds * 1e3 / n);
  state.counters["loop_ms"] = benchmark::Counter(f.loopSeconds * 1e3 / n);
}

BENCHMARK(SearchLoop4000MatchesIn20KB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks<Fixture>(argc, argv, [](Fixture& f) {
    if (f.finditerSeconds > 0) std::printf("search loop / finditer: %.2fx\n", f.loopSeconds / f.finditerSeconds);
  });
}
