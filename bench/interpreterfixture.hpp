#pragma once
// The fixture of a benchmark that runs the embedded interpreter: one per process, made when a
// benchmark first asks for it, and dropped by runBenchmarks before the process ends (the
// interpreter stops with it, before the statics of the process go). `report` prints the
// benchmark's ratios from the fixture, after the runs.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

template <typename Fixture>
std::unique_ptr<Fixture>& fixtureHolder() {
  static std::unique_ptr<Fixture> f;
  return f;
}

template <typename Fixture>
Fixture& sharedFixture() {
  auto& f = fixtureHolder<Fixture>();
  if (!f) f = std::make_unique<Fixture>();
  return *f;
}

template <typename Fixture>
int runBenchmarks(int argc, char** argv, const std::function<void(Fixture&)>& report) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (auto& f = fixtureHolder<Fixture>()) report(*f);
  fixtureHolder<Fixture>().reset();
  return 0;
}
