#pragma once
// Host path pieces the DOS layer builds its paths from, and the resolution
// of DOS paths to host paths.
#include <string>
#include <string_view>

namespace vlm::dos::detail {

// ASCII upper case; every other byte unchanged.
std::string fold(std::string_view name);
// Compares folded forms only: <0, 0 or >0.
int compare_folded(std::string_view a, std::string_view b);
// compare_folded(a, b) == 0, for a lookup's probe: equal bytes need no
// folding, and two bytes that differ fold alike only as the two cases of one
// letter.
inline bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    const unsigned lower = x | 0x20u;
    if ((x ^ y) != 0x20u || lower < 'a' || lower > 'z') return false;
  }
  return true;
}
// Orders two names as their folded forms, then as themselves.
bool folded_less(std::string_view a, std::string_view b);
// The host's rule for the name a DOS component stands for among the names
// that fold as it does: the exact name, else the first of them in byte
// order. Whether `name` (folding as `wanted`) takes the place of `chosen`,
// the one chosen so far (`any` false while none).
inline bool twin_takes_place(std::string_view name, std::string_view wanted, bool any, std::string_view chosen) {
  if (!any) return true;
  if (chosen == wanted) return false;
  return name == wanted || name < chosen;
}

// twin_takes_place() over candidates that live while the choice is made:
// each candidate that folds as `wanted` is offered; chosen() is the one
// (nullptr while none). T may be const.
template <class T>
class TwinChoice {
 public:
  explicit TwinChoice(std::string_view wanted) : wanted_(wanted) {}
  // False once the exact name came, as no other can take its place.
  bool offer(std::string_view name, T* item) {
    if (twin_takes_place(name, wanted_, chosen_ != nullptr, chosen_name_)) {
      chosen_ = item;
      chosen_name_ = name;
    }
    return chosen_name_ != wanted_;
  }
  T* chosen() const { return chosen_; }

 private:
  std::string_view wanted_;
  std::string_view chosen_name_;
  T* chosen_ = nullptr;
};

// dir + "/" + name, without doubling a separator already at the end of dir.
std::string join(std::string_view dir, std::string_view name);
// A host path split at its last "/": parent directory and last component.
struct HostSplit {
  std::string parent;
  std::string name;
};
HostSplit split_last(const std::string& host_path);

// Whether a DOS path names a drive ("X:...", X a letter or not).
inline bool names_drive(std::string_view dos_path) { return dos_path.size() >= 2 && dos_path[1] == ':'; }

// resolve() in two parts: for a DOS path whose last component is a plain
// name, the host directory and the host name in it (resolve() joins them);
// for any other path the whole host path, with an empty name. False where
// resolve() gives nothing. `out` is overwritten, reusing its capacity.
bool resolve_split(std::string_view dos_path, HostSplit& out);

// resolve_split() of the components `rest` below the host directory `base`,
// each matched against the listing cache. With `may_climb`, ".." beyond the
// first component leaves `base`; otherwise it stays at `base`. With
// `remember`, the directory part is remembered for the next path below the
// same directory.
// With `confine`, a path whose way leads through a link out of the drive
// gives false, as a path that names nothing there.
class Confinement;
bool resolve_within(std::string_view base, bool may_climb, bool remember, std::string_view rest,
                    HostSplit& out, const Confinement* confine = nullptr);

}  // namespace vlm::dos::detail
