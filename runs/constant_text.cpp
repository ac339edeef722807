#include "runs/constant_text.h"

#include "runs/utf.h"
#include "simulation/start_run.h"

namespace quorvane::runs {

std::variant<Extended, std::string> AdmitConstantText(std::string_view constant) {
  const std::variant<Extended, ConstantRefusal> read = ReadConstant(Utf8ToUtf16(constant));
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
