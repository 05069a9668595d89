#pragma once
// Test switches of the confinement of folder drives: the walk that stands in
// where openat2 is missing, and listings that tell no entry types (as some
// file systems give them).
namespace vlm::dos {

namespace detail {
struct State;
}  // namespace detail

// Whether the kernel confines opens here (openat2 works).
bool kernel_confines();

// For the life of the object, opens on folder drives walk one component at a
// time (walk = true) or go through the kernel where it can (walk = false).
class ConfinementMode {
 public:
  explicit ConfinementMode(bool walk);
  ~ConfinementMode();
  ConfinementMode(const ConfinementMode&) = delete;
  ConfinementMode& operator=(const ConfinementMode&) = delete;
};

// For the life of the object, every directory listing of the state
// installed when it is made (which must outlive it) gives DT_UNKNOWN.
class UnknownEntryTypes {
 public:
  UnknownEntryTypes();
  ~UnknownEntryTypes();
  UnknownEntryTypes(const UnknownEntryTypes&) = delete;
  UnknownEntryTypes& operator=(const UnknownEntryTypes&) = delete;

 private:
  detail::State* state_;
};

}  // namespace vlm::dos
