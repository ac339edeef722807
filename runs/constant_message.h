#pragma once

#include <string>
#include <string_view>

#include "simulation/start_run.h"

namespace quorvane::runs {

// The one-line message of a refused constant, as every front end that names
// the reason words it: the text as QuoteForMessage quotes it, the reason
// (RefusalReason) and the window's notice in brackets, for example
//   constant '21' refused: above 20 (数据错误!)
// `text_utf8` is the constant's text as given (any bytes; those that are not
// UTF-8 are quoted as \xNN).
std::string ConstantRefusalMessage(std::string_view text_utf8, ConstantRefusal refusal);

}  // namespace quorvane::runs
