/*
 * Builds the one refusal message for a constant from its quoted text, the refusal's reason and the
 * notice converted from UTF-16.
 */
#include "runs/constant_message.h"

#include "runs/utf.h"

namespace quorvane::runs {

std::string ConstantRefusalMessage(std::string_view text_utf8, ConstantRefusal refusal) {
  return "constant " + QuoteForMessage(text_utf8) +
         " refused: " + std::string(RefusalReason(refusal)) + " (" +
         Utf16ToUtf8(kBadConstantNotice) + ")";
}

}  // namespace quorvane::runs
