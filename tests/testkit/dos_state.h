#pragma once
// The DOS layer's state as tests see it: a fresh one for a test, and the
// counters that show whether work was repeated.
#include <cstddef>
#include <memory>

namespace vlm::dos {

namespace detail {
struct State;
}  // namespace detail

// Installs a new state, as a new process has it, for the life of the object;
// the state installed before comes back afterwards. Drive bindings made
// meanwhile must end first.
class FreshState {
 public:
  FreshState();
  ~FreshState();
  FreshState(const FreshState&) = delete;
  FreshState& operator=(const FreshState&) = delete;

 private:
  std::unique_ptr<detail::State> state_;
  detail::State* before_;
};

// Puts the installed state back to what a new process has.
void reset_state();

// The process became another user (a test's child dropping privileges):
// who it is gets asked again, as by a new process.
void identity_changed();

// Directories read from the host since the state began.
std::size_t listings_read();
// Listings of directories held open (a walk's, a conversion's) read from
// their start since the state began.
std::size_t held_listings_read();
// Directories the listing cache holds now.
std::size_t listings_cached();

}  // namespace vlm::dos
