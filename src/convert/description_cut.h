#pragma once
// A description that grew past what one script line holds, cut back at a
// word boundary.
#include <cstddef>
#include <string>
#include <string_view>

namespace vlm {

// `text` unchanged when it has at most `limit` characters. Otherwise its
// longest beginning of at most `limit` characters that a blank follows,
// trailing blanks removed; when no blank falls at or before position `limit`
// (counting from 0), its first `limit` characters. Callers give `limit` as
// 96 minus the length of the entry's file name.
std::string cut_description(std::string_view text, std::size_t limit);

}  // namespace vlm
