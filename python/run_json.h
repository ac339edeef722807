#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "simulation/start_run.h"

namespace quorvane::python {

// A run as the JSON object that `quorvane-cli --format json` prints, byte for
// byte, without the final line break: the keys "outcome", "steps", "clock",
// "constant" ({"input", "hex"}), "seed" (or null), "initial", "final" (null
// after a collision) and "collision" (or null), each value of a body
// {"text": FormatCoordinate with ".", "hex": HexText}, indented by two blanks.
std::string RunJson(std::string_view constant_input, std::optional<std::uint32_t> seed,
                    const RunRecord& record);

}  // namespace quorvane::python
