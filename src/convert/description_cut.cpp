/*
 * Shortens text to a limit by dropping the word that would cross it.
 */
#include "convert/description_cut.h"

namespace vlm {

std::string cut_description(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // Searching from `limit` itself lets "ab cd" at limit 2 keep "ab".
  const std::size_t blank = text.rfind(' ', limit);
  if (blank == std::string_view::npos) return std::string(text.substr(0, limit));
  std::string_view kept = text.substr(0, blank);
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  return std::string(kept);
}

}  // namespace vlm
