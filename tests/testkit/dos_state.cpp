#include "testkit/dos_state.h"

#include "dos/internal/beneath.h"
#include "dos/internal/state.h"

namespace vlm::dos {

FreshState::FreshState()
    : state_(std::make_unique<detail::State>()), before_(detail::install_state(state_.get())) {}

FreshState::~FreshState() { detail::install_state(before_); }

void reset_state() {
  detail::state() = detail::State{};
  // Outside its state the layer keeps only buffers for reuse, the counter
  // that makes its temporary names unique, and what the host can do, which
  // a test may have forced.
  detail::forget_beneath_mode();
}

void identity_changed() { detail::state().identity = detail::ProcessIdentity{}; }

std::size_t listings_read() { return detail::state().listings.reads; }
std::size_t held_listings_read() { return detail::state().listings.held_reads; }
std::size_t listings_cached() { return detail::state().listings.entries.size(); }

}  // namespace vlm::dos
