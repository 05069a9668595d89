#include "dos/internal/name_index.h"

#include <cstring>

#include "dos/internal/host_names.h"
#include "text/text.h"

namespace vlm::dos::detail {

namespace {

// Names are hashed and compared eight bytes at a time: a name's last word
// is its last eight bytes (overlapping the one before), and a name shorter
// than a word is taken byte by byte.
constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x80u * ones;

std::uint64_t word_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// ascii_upper() of each byte of a word: a byte below 0x80 whose low seven
// bits lie from 'a' to 'z' loses the case bit. No sum carries into the next
// byte (0x7F + 0x1F < 0x100).
std::uint64_t upper_word(std::uint64_t w) {
  const std::uint64_t low7 = w & (0x7Fu * ones);
  const std::uint64_t from_a = low7 + (0x80u - 'a') * ones;
  const std::uint64_t past_z = low7 + (0x7Fu - 'z') * ones;
  const std::uint64_t lower = from_a & ~past_z & ~w & high_bits;
  return w ^ (lower >> 2);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t w) { return (h ^ w) * 0x9E3779B97F4A7C15u; }

enum class Likeness { none, folded, exact };

// How two names of the same size compare: the same bytes, the same once
// upper-cased, or neither.
Likeness likeness(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  bool exact = true;
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] == b[i]) continue;
      if (ascii_upper(a[i]) != ascii_upper(b[i])) return Likeness::none;
      exact = false;
    }
    return exact ? Likeness::exact : Likeness::folded;
  }
  const auto compare = [&exact](std::uint64_t x, std::uint64_t y) {
    if (x == y) return true;
    exact = false;
    return upper_word(x) == upper_word(y);
  };
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (!compare(word_at(a.data() + i), word_at(b.data() + i))) return Likeness::none;
  }
  if (!compare(word_at(a.data() + n - 8), word_at(b.data() + n - 8))) return Likeness::none;
  return exact ? Likeness::exact : Likeness::folded;
}

}  // namespace

std::uint32_t NameIndex::hash_folded(std::string_view name) {
  // Only the case bit of each byte is left out: names that fold alike hash
  // alike, and the few other bytes it joins ('[' and '{', say) are told
  // apart when the names are compared. A short name is read in two
  // overlapping halves, or as its first, middle and last bytes.
  constexpr std::uint64_t no_case = ~(0x20u * ones);
  const char* p = name.data();
  const std::size_t n = name.size();
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  std::uint64_t h = mix(0, n);
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = mix(h, word_at(p + i) & no_case);
    h = mix(h, word_at(p + n - 8) & no_case);
  } else if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    h = mix(h, ((std::uint64_t{first} << 32) | last) & no_case);
  } else if (n > 0) {
    h = mix(h, (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16) & no_case);
  }
  h ^= h >> 29;
  return static_cast<std::uint32_t>((h * 0xBF58476D1CE4E5B9u) >> 32);
}

void NameIndex::add(std::string_view name, std::uint8_t type) {
  // Room for a directory of usual size from the first name on, so most
  // directories are indexed without growing either block.
  if (names_.empty()) {
    names_.reserve(64);
    text_.reserve(1024);
  }
  names_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint16_t>(name.size()), type, 0});
  text_.append(name.data(), name.size());
  text_.push_back('\0');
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
      if (likeness(name(other), name(added)) != Likeness::none) other.twinned = added.twinned = true;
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
    if (likeness(candidate, component) == Likeness::none) continue;
    // A name with no twin is the only one the component can stand for.
    if (!n.twinned) return &n;
    if (!choice.offer(candidate, &n)) break;
  }
  return choice.chosen();
}

}  // namespace vlm::dos::detail
