#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "simulation/extended.h"
#include "simulation/start_run.h"

namespace quorvane::runs {

// The gravitational constant of a front end's text (UTF-8) when a run may
// start with it (0 to 20, negative zero included), or why not. The rule of
// every front end but the window:
//  - C99 hex-float text, [+-] 0x (or 0X) hexdigits [. hexdigits] [p|P [+-]
//    digits], is the value it writes ("0x9.ccccccccccccccdp+0" is the value
//    that "9.8" gives; HexText and printf's "%La" write such texts), read as
//    ParseRealText reads it: exactly when the format holds the value, else
//    to the nearest (ties to even). Any other text after [+-] 0x is no
//    number.
//  - Any other text is read as the window reads its field (ReadConstant),
//    whose decimal reading is not correctly rounded past 19 digits: the
//    hex-float form is the one exact form for any value.
// Text that is not well-formed UTF-8 is no number.
std::variant<Extended, ConstantRefusal> ReadConstantText(std::string_view constant);

// ReadConstantText's value, or the message that says why the text is
// refused, with the window's notice beside the reason:
//   constant '21' refused: above 20 (数据错误!)
// The reason is "not a number", "below 0" or "above 20" (RefusalReason).
std::variant<Extended, std::string> AdmitConstantText(std::string_view constant);

// The message of a constant text refused for `refusal`, as above.
std::string ConstantRefusalText(std::string_view constant, ConstantRefusal refusal);

}  // namespace quorvane::runs
