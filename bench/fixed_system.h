#pragma once

#include "simulation/body_system.h"
#include "simulation/real_text.h"

namespace quorvane::bench {

// The run of the stepping benchmarks: a fixed system that runs 10,000 steps
// at G = 0.5 without a collision. Read from text, so that both backends
// (the portable benchmark compiles this in its own namespace) start from the
// same bits.
inline BodySystem FixedSystem() {
  const auto value = [](const char* text) { return *ParseRealText(text); };
  BodySystem system;
  system.bodies[0] = {value("-0xe.ecp+8"),
                      value("-0xf.a6p+7"),
                      value("-0x9.8bcp+12"),
                      value("0x8.6bb64e164e164e1p-21"),
                      value("0xd.decfe73fe73fe74p-20"),
                      value("0x8.e5cf522f522f523p-21")};
  system.bodies[1] = {value("0xc.302p+11"),
                      value("0xe.65fp+12"),
                      value("-0xd.a8ap+11"),
                      value("0xf.ec2893b893b893cp-20"),
                      value("0xc.ee7670c670c670cp-20"),
                      value("0xe.16db3b5b3b5b3b6p-21")};
  system.bodies[2] = {value("0xb.33p+10"),
                      value("-0x8.4f7p+12"),
                      value("-0xe.2fbp+12"),
                      value("0xd.2d1675d675d675dp-21"),
                      value("0x8.48897de97de97dfp-20"),
                      value("0xb.758168a168a168ap-21")};
  return system;
}

// The constant G of those runs.
inline Extended FixedConstant() { return MakeExtended(1, -1); }

inline constexpr std::int32_t kFixedEndTime = 10;

}  // namespace quorvane::bench
