#pragma once

#include <array>
#include <string_view>

namespace quorvane::view::detail {

// The run's page as the build embeds it (view/embed_page.cmake): the text
// before the title, between the title and the heading, between the heading
// and the run's data (a JSON object in a script element), and after it.
extern const std::array<std::string_view, 4> kPagePieces;

}  // namespace quorvane::view::detail
