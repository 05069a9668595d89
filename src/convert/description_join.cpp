/*
 * Reduces a continuation line to its bare text and joins such texts to the entry's description
 * with single blanks, cutting only the finished whole.
 */
#include "convert/description_join.h"

#include "convert/description_cut.h"
#include "text/text.h"

namespace vlm {

namespace {

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_front(std::string_view text) {
  while (!text.empty() && blank_or_tab(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

bool is_continuation(std::string_view piece) { return !piece.empty() && blank_or_tab(piece.front()); }

std::string_view continuation_text(std::string_view piece) {
  std::string_view text = until_nul(piece);
  // Without a line end, npos makes substr keep everything.
  text = text.substr(0, text.find_first_of("\r\n"));
  text = trim_front(text);
  // Only one marker goes: "| + x" gives "+ x".
  if (!text.empty() && (text.front() == '|' || text.front() == '+')) text = trim_front(text.substr(1));
  while (!text.empty() && blank_or_tab(text.back())) text.remove_suffix(1);
  return text;
}

void add_continuation(std::string& joined, std::string_view text) {
  if (text.empty()) return;
  if (!joined.empty()) joined += ' ';
  joined += text;
}

void join_description(std::string& out, std::string_view description, std::string_view joined,
                      std::size_t name_size) {
  out.assign(description);
  // Nothing joined means no cut, even for a description over the limit.
  if (joined.empty()) return;
  if (!out.empty()) out += ' ';
  out += joined;
  // A 12-character name leaves 84 characters here.
  out = cut_description(out, joined_description_limit(name_size));
}

}  // namespace vlm
