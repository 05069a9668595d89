#include "dos/internal/name_index.h"

#include "dos/internal/host_names.h"
#include "dos/internal/listing_cache.h"
#include "text/text.h"

namespace vlm::dos::detail {

std::uint32_t NameIndex::hash_folded(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<unsigned char>(ascii_upper(c));
    h *= 16777619u;
  }
  return h;
}

void NameIndex::add(std::string_view name, std::uint8_t type) {
  names_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint16_t>(name.size()), type, 0});
  text_ += name;
}

void NameIndex::build() {
  std::size_t size = 16;
  while (size < names_.size() * 2) size *= 2;
  table_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::uint32_t hash = hash_folded(name(names_[i]));
    names_[i].tag = static_cast<std::uint8_t>(hash >> 24);
    std::size_t slot = hash & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

const NameIndex::Name* NameIndex::match(std::string_view component) const {
  if (table_.empty()) return nullptr;
  const std::size_t mask = table_.size() - 1;
  TwinChoice<const Name> choice(component);
  // Every name of the same upper-cased form lies on the probe path.
  const std::uint32_t hash = hash_folded(component);
  const auto tag = static_cast<std::uint8_t>(hash >> 24);
  for (std::size_t slot = hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
    const Name& n = names_[table_[slot] - 1];
    if (n.tag != tag || n.size != component.size()) continue;
    const std::string_view candidate = name(n);
    if (!equal_folded(candidate, component)) continue;
    if (!choice.offer(candidate, &n)) break;
  }
  return choice.chosen();
}

}  // namespace vlm::dos::detail
