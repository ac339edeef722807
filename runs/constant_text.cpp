/*
 * Turns a constant's text into an admitted gravitational constant or a refusal. ReadConstantText
 * sends hex-float text to ParseRealText and then AdmitConstantValue, and sends all other text to
 * ReadConstant as UTF-16. AdmitConstantText turns a refusal into the message that
 * ConstantRefusalText builds.
 */
#include "runs/constant_text.h"

#include "runs/utf.h"
#include "simulation/real_text.h"
#include "simulation/start_run.h"

namespace quorvane::runs {

std::variant<Extended, ConstantRefusal> ReadConstantText(std::string_view constant) {
  // One leading sign is skipped only to find the "0x" prefix; the whole text, sign included, is
  // what gets parsed, so "-0x1p+0" reaches ParseRealText unchanged.
  const std::string_view unsigned_text =
      constant.substr(!constant.empty() && (constant[0] == '+' || constant[0] == '-') ? 1 : 0);
  if (unsigned_text.size() < 2 || unsigned_text[0] != '0' ||
      (unsigned_text[1] != 'x' && unsigned_text[1] != 'X')) {
    return ReadConstant(Utf8ToUtf16(constant));
  }
  const std::optional<Extended> value = ParseRealText(constant);
  if (!value) {
    return ConstantRefusal::kNotANumber;
  }
  return AdmitConstantValue(*value);
}

std::variant<Extended, std::string> AdmitConstantText(std::string_view constant) {
  const std::variant<Extended, ConstantRefusal> read = ReadConstantText(constant);
  if (const Extended* value = std::get_if<Extended>(&read)) {
    return *value;
  }
  return ConstantRefusalText(constant, std::get<ConstantRefusal>(read));
}

std::string ConstantRefusalText(std::string_view constant, ConstantRefusal refusal) {
  return "constant " + QuoteForMessage(constant) +
         " refused: " + std::string(RefusalReason(refusal)) + " (" +
         Utf16ToUtf8(kBadConstantNotice) + ")";
}

}  // namespace quorvane::runs
