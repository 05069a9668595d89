#pragma once
// Continuation lines: a description that goes on over the lines below its
// entry, indented by blanks or tabs and often marked with '|' or '+'.
#include <cstddef>
#include <string>
#include <string_view>

namespace vlm {

// A piece that begins with a blank or a tab: it may continue the entry above.
bool is_continuation(std::string_view piece);

// What a continuation adds: the piece up to its first CR or LF (or NUL),
// leading blanks and tabs removed, then one leading '|' or '+' with the
// blanks and tabs after it, then trailing blanks and tabs. May be empty.
std::string_view continuation_text(std::string_view piece);

// Appends a non-empty continuation text to `joined`, one blank between two.
void add_continuation(std::string& joined, std::string_view text);

// The entry's description with the continuation texts `joined` after it,
// one blank between (none when the description is empty), into `out`; cut
// to what one line holds beside a file name of `name_size` characters. With
// nothing joined the description is left as it is.
void join_description(std::string& out, std::string_view description, std::string_view joined,
                      std::size_t name_size);

// The characters a joined description keeps beside a file name of
// `name_size` characters.
constexpr std::size_t joined_description_limit(std::size_t name_size) {
  return name_size < 96 ? 96 - name_size : 0;
}

}  // namespace vlm
