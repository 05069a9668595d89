#include "testkit/dos_state.h"

#include "dos/internal/state.h"

namespace vlm::dos {

FreshState::FreshState()
    : state_(std::make_unique<detail::State>()), before_(detail::install_state(state_.get())) {}

FreshState::~FreshState() { detail::install_state(before_); }

void reset_state() { detail::state() = detail::State{}; }

void identity_changed() { detail::state().identity = detail::ProcessIdentity{}; }

std::size_t listings_read() { return detail::state().listings.reads; }
std::size_t listings_cached() { return detail::state().listings.entries.size(); }

}  // namespace vlm::dos
