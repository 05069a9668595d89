/*
 * Swaps a new binding into a letter's slot in the drive table and keeps the old one, which
 * release(), the destructor or a move assignment puts back. Both steps raise the state's
 * generation. Bindings of one letter must end in the reverse order of their making, or an ended
 * one comes back.
 */
#include "dos/drive_binding.h"

#include <utility>

#include "dos/internal/drive_table.h"
#include "dos/internal/state.h"

namespace vlm::dos {

// The state the binding was made in, its letter, and the letter's binding
// from before, put back when this one ends.
struct DriveBinding::Saved {
  detail::State* state = nullptr;
  char letter = 0;
  detail::DriveTable::Binding before;
};

DriveBinding::DriveBinding(char letter, std::string source, std::unique_ptr<Drive> drive) {
  detail::State& s = detail::state();
  detail::DriveTable::Binding* slot = s.drives.binding(letter);
  // With no slot saved_ stays null, so release() has nothing to undo.
  if (slot == nullptr) return;
  saved_ = std::make_unique<Saved>();
  saved_->state = &s;
  saved_->letter = letter;
  saved_->before = std::exchange(*slot, detail::DriveTable::Binding{true, std::move(source), std::move(drive)});
  ++s.generation;
}

DriveBinding::~DriveBinding() { release(); }

DriveBinding::DriveBinding(DriveBinding&& other) noexcept = default;

DriveBinding& DriveBinding::operator=(DriveBinding&& other) noexcept {
  if (this != &other) {
    release();
    saved_ = std::move(other.saved_);
  }
  return *this;
}

void DriveBinding::release() {
  if (!saved_) return;
  std::unique_ptr<Saved> saved = std::move(saved_);
  *saved->state->drives.binding(saved->letter) = std::move(saved->before);
  ++saved->state->generation;
}

DriveBinding bind_drive(char letter, const std::string& host_path) {
  return DriveBinding(letter, host_path, detail::make_drive(host_path));
}

DriveBinding bind_drive(char letter, std::unique_ptr<Drive> drive) {
  // Read before the call, as the drive is moved away in its arguments.
  std::string source = drive ? drive->source() : std::string();
  return DriveBinding(letter, std::move(source), std::move(drive));
}

}  // namespace vlm::dos
