#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "simulation/extended.h"
#include "simulation/start_run.h"

namespace quorvane::runs {

// The gravitational constant of a front end's text (UTF-8), admitted as the
// window admits its field's text (AdmitConstant), or the message that says
// why it is refused, with the window's notice beside the reason:
//   constant '21' refused: above 20 (数据错误!)
// The reason is "not a number", "below 0" or "above 20" (RefusalReason).
// Text that is not well-formed UTF-8 is no number.
std::variant<Extended, std::string> AdmitConstantText(std::string_view constant);

// The message of a constant text refused for `refusal`, as above.
std::string ConstantRefusalText(std::string_view constant, ConstantRefusal refusal);

}  // namespace quorvane::runs
