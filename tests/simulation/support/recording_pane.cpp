#include "tests/simulation/support/recording_pane.h"

#include "runs/utf.h"

namespace quorvane::testing {

// Converts text through runs::Utf16ToUtf8 so failure messages print readably.
std::string Utf8(std::u16string_view text) { return runs::Utf16ToUtf8(text); }

}  // namespace quorvane::testing
