#include "dos/internal/name_index.h"

#include <cstring>
#include <utility>

#include "dos/internal/host_names.h"

namespace vlm::dos::detail {

namespace {

// Names are hashed and compared eight bytes at a time: a name's last word
// is its last eight bytes (overlapping the one before); a shorter name is
// one word of its first and last four bytes, or of its first, middle and
// last bytes. Every byte of a name lies in one of its words.
constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x80u * ones;
constexpr std::uint64_t case_bits = 0x20u * ones;

std::uint64_t word_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

std::uint64_t short_word(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    return (std::uint64_t{first} << 32) | last;
  }
  if (n == 0) return 0;
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
}

// Whether each byte of one word folds as the same byte of the other does:
// they differ at most in the case bit, and only where it is a letter's. No
// sum carries into the next byte (0x7F + 0x1F < 0x100).
bool words_fold_alike(std::uint64_t x, std::uint64_t y) {
  const std::uint64_t differ = x ^ y;
  if ((differ & ~case_bits) != 0) return false;
  const std::uint64_t lower7 = (x | case_bits) & (0x7Fu * ones);
  const std::uint64_t letters =
      (lower7 + (0x80u - 'a') * ones) & ~(lower7 + (0x7Fu - 'z') * ones) & ~x & high_bits;
  return ((differ << 2) & ~letters) == 0;
}

// compare_folded(a, b) == 0 for two names of the same size.
bool fold_alike(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n < 8) return words_fold_alike(short_word(a.data(), n), short_word(b.data(), n));
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (!words_fold_alike(word_at(a.data() + i), word_at(b.data() + i))) return false;
  }
  return words_fold_alike(word_at(a.data() + n - 8), word_at(b.data() + n - 8));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t w) { return (h ^ w) * 0x9E3779B97F4A7C15u; }

}  // namespace

std::uint32_t NameIndex::hash_folded(std::string_view name) {
  // Only the case bit of each byte is left out: names that fold alike hash
  // alike, and the few other bytes it joins ('[' and '{', say) are told
  // apart when the names are compared.
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t h = mix(0, n);
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = mix(h, word_at(p + i) & ~case_bits);
    h = mix(h, word_at(p + n - 8) & ~case_bits);
  } else {
    h = mix(h, short_word(p, n) & ~case_bits);
  }
  h ^= h >> 29;
  return static_cast<std::uint32_t>((h * 0xBF58476D1CE4E5B9u) >> 32);
}

void NameIndex::add(std::string_view name, std::uint8_t type) {
  // Room for a directory of usual size from the first name on, so most
  // directories are indexed without growing either block.
  if (names_.empty()) names_.reserve(64);
  const std::size_t needed = text_size_ + name.size() + 1;
  if (needed > text_room_) {
    std::size_t room = text_room_ == 0 ? 1024 : text_room_ * 2;
    while (room < needed) room *= 2;
    auto grown = std::make_unique_for_overwrite<char[]>(room);
    if (text_size_ > 0) std::memcpy(grown.get(), text_.get(), text_size_);
    text_ = std::move(grown);
    text_room_ = room;
  }
  names_.push_back({static_cast<std::uint32_t>(text_size_), static_cast<std::uint16_t>(name.size()), type, 0});
  if (!name.empty()) std::memcpy(text_.get() + text_size_, name.data(), name.size());
  text_[text_size_ + name.size()] = '\0';
  text_size_ = needed;
}

void NameIndex::build() {
  std::size_t size = 16;
  while (size < names_.size() * 2) size *= 2;
  table_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    Name& added = names_[i];
    const std::uint32_t hash = hash_folded(name(added));
    added.tag = static_cast<std::uint8_t>(hash >> 24);
    std::size_t slot = hash & mask;
    // Every name that folds alike lies on the way to a free slot.
    for (; table_[slot] != 0; slot = (slot + 1) & mask) {
      Name& other = names_[table_[slot] - 1];
      if (other.tag != added.tag || other.size != added.size) continue;
      if (fold_alike(name(other), name(added))) other.twinned = added.twinned = true;
    }
    table_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

const NameIndex::Name* NameIndex::match(std::string_view component) const {
  if (table_.empty()) return nullptr;
  const std::size_t mask = table_.size() - 1;
  const std::uint32_t hash = hash_folded(component);
  const auto tag = static_cast<std::uint8_t>(hash >> 24);
  TwinChoice<const Name> choice(component);
  for (std::size_t slot = hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
    const Name& n = names_[table_[slot] - 1];
    if (n.tag != tag || n.size != component.size()) continue;
    const std::string_view candidate = name(n);
    if (!fold_alike(candidate, component)) continue;
    // A name with no twin is the only one the component can stand for.
    if (!n.twinned) return &n;
    if (!choice.offer(candidate, &n)) break;
  }
  return choice.chosen();
}

}  // namespace vlm::dos::detail
