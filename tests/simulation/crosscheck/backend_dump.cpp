// Prints, one per line, the exact results of many runs, constants, coordinate
// texts and single operations. Built with each backend, the two outputs must
// be identical byte for byte (scripts/test-portable compares them).
//
// Usage: quorvane_backend_dump [runs] [values]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "simulation/body_system.h"
#include "simulation/constant_parser.h"
#include "simulation/coordinate_format.h"
#include "simulation/extended.h"
#include "simulation/random_source.h"
#include "simulation/real_text.h"
#include "simulation/stepping.h"

namespace quorvane {
namespace {

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

void PrintValue(const char* label, const Extended& v) {
  std::printf("%s %s %s %s %s\n", label, HexText(v).c_str(), ShortestText(v).c_str(),
              Utf8(FormatCoordinate(v, u'.')).c_str(),
              [&v] {
                const std::optional<Extended> back = ParseRealText(ShortestText(v));
                return back ? HexText(*back) : std::string("refused");
              }()
                  .c_str());
}

void PrintSystem(const BodySystem& system) {
  for (const BodyState& b : system.bodies) {
    for (const Extended* v : {&b.x, &b.y, &b.z, &b.vx, &b.vy, &b.vz}) {
      std::printf(" %s", HexText(*v).c_str());
    }
  }
  std::printf("\n");
}

// Runs from seeded initial states with constants written in decimal.
void DumpRuns(int runs, std::mt19937_64& engine) {
  for (int run = 0; run < runs; ++run) {
    RandomSource source(static_cast<std::uint32_t>(engine()));
    BodySystem system = GenerateInitialState(source);
    const std::string digits = std::to_string(engine() % 200001);
    const std::size_t point = digits.size() > 4 ? digits.size() - 4 : 0;
    const std::string decimal = digits.substr(0, point) + "." + digits.substr(point);
    const std::u16string constant_text(decimal.begin(), decimal.end());
    const std::optional<Extended> g = ParseConstant(constant_text);
    std::printf("run %d G=%s", run, g ? HexText(*g).c_str() : "refused");
    PrintSystem(system);
    if (!g) {
      continue;
    }
    RunTrace trace;
    const RunOutcome outcome =
        AdvanceUntil(system, *g, static_cast<std::int32_t>(1 + engine() % 3), trace);
    std::printf("  %s steps=%lld clock=%s",
                outcome == RunOutcome::Finished ? "finished" : "collided",
                static_cast<long long>(trace.steps), HexText(trace.clock).c_str());
    PrintSystem(system);
  }
}

// Any finite value, over the whole exponent range (subnormals included).
Extended AnyValue(std::mt19937_64& engine) {
  const std::uint64_t significand = engine() | (std::uint64_t{1} << 63U);
  const int exponent = static_cast<int>(engine() % 32890) - 16445 - 63;
  const Extended v = Ldexp(static_cast<Extended>(significand), exponent);
  return engine() % 2 == 0 ? v : -v;
}

// Values of a run's size: |v| below 2^64.
Extended RunSizedValue(std::mt19937_64& engine) {
  const std::uint64_t significand = engine();
  const Extended v =
      Ldexp(static_cast<Extended>(significand), static_cast<int>(engine() % 100) - 90);
  return engine() % 2 == 0 ? v : -v;
}

// Runs whose steps leave the normal range somewhere in an axis: a constant
// or velocities at the bottom of the range (subnormal forces and
// increments), positions or velocities at the top (differences and
// positions that overflow, then infinities and NaN), a constant of any
// size, or zeros (a constant of 0, bodies at rest). Their steps are computed again on the checked
// path after a failed try on the unchecked one.
void DumpEdgeRuns(int runs, std::mt19937_64& engine) {
  for (int run = 0; run < runs; ++run) {
    const int kind = run % 5;
    const auto scaled = [&engine](int exponent) {
      const Extended v = Ldexp(static_cast<Extended>(engine() | 1U), exponent - 63);
      return engine() % 2 == 0 ? v : -v;
    };
    BodySystem system;
    for (BodyState& b : system.bodies) {
      for (Extended* position : {&b.x, &b.y, &b.z}) {
        *position = kind == 2 ? scaled(16383 - static_cast<int>(engine() % 3))
                              : scaled(static_cast<int>(engine() % 16));
      }
      for (Extended* velocity : {&b.vx, &b.vy, &b.vz}) {
        *velocity = kind == 1   ? scaled(-16382 - static_cast<int>(engine() % 80))
                    : kind == 3 ? scaled(16370 + static_cast<int>(engine() % 14))
                    : kind == 4 ? Extended(0)
                                : scaled(-static_cast<int>(engine() % 20));
      }
    }
    const Extended g = kind == 0   ? Abs(AnyValue(engine))
                       : kind == 1 ? Abs(scaled(-16380 - static_cast<int>(engine() % 60)))
                       : kind == 4 ? Extended(0)
                                   : Abs(scaled(static_cast<int>(engine() % 8)));
    std::printf("edge run %d G=%s", run, HexText(g).c_str());
    PrintSystem(system);
    RunTrace trace;
    const RunOutcome outcome = AdvanceUntil(system, g, 1, trace);
    std::printf("  %s steps=%lld clock=%s",
                outcome == RunOutcome::Finished ? "finished" : "collided",
                static_cast<long long>(trace.steps), HexText(trace.clock).c_str());
    PrintSystem(system);
  }
}

void DumpValues(int count, std::mt19937_64& engine) {
  for (int i = 0; i < count; ++i) {
    const Extended a = i % 2 == 0 ? AnyValue(engine) : RunSizedValue(engine);
    const Extended b = i % 3 == 0 ? AnyValue(engine) : RunSizedValue(engine);
    PrintValue("a", a);
    PrintValue(" +", a + b);
    PrintValue(" -", a - b);
    PrintValue(" *", a * b);
    PrintValue(" /", a / b);
    PrintValue(" sqrt", Sqrt(Abs(a)));
    PrintValue(" next", NextAfter(a, b));
    std::printf(" ilogb %d cmp %d%d%d\n", Ilogb(a), a<b, a == b, a> b);
  }
  // Decimal constants of every length and exponent, read by both parsers.
  for (int i = 0; i < count; ++i) {
    const std::string digits = std::to_string(engine() % 1000000000000000000ULL);
    const std::size_t point = engine() % (digits.size() + 1);
    const std::string text = digits.substr(0, point) + "." + digits.substr(point) + "e" +
                             std::to_string(static_cast<int>(engine() % 10000) - 5000);
    const std::u16string wide(text.begin(), text.end());
    const std::optional<Extended> constant = ParseConstant(wide);
    const std::optional<Extended> real = ParseRealText(text);
    std::printf("text %s %s %s\n", text.c_str(), constant ? HexText(*constant).c_str() : "-",
                real ? HexText(*real).c_str() : "-");
  }
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const int values = argc > 2 ? std::atoi(argv[2]) : 20000;
  std::mt19937_64 engine(20261215);
  quorvane::DumpRuns(runs, engine);
  quorvane::DumpEdgeRuns(runs / 5, engine);
  quorvane::DumpValues(values, engine);
  return 0;
}
