#pragma once
// Drives given in code: a letter bound to a host folder (or CD-ROM image) for
// one operation, counted as a drive of the drive table everywhere.
#include <memory>
#include <string>

namespace vlm::dos {

// A drive kind of the layer's own (dos/internal/drive.h).
class Drive;

// Holds a binding; the letter's entry from before comes back when it ends.
// Move-only. A binding must end before the state it was made in (see
// testkit) goes.
class DriveBinding {
 public:
  DriveBinding() = default;
  ~DriveBinding();
  DriveBinding(DriveBinding&& other) noexcept;
  DriveBinding& operator=(DriveBinding&& other) noexcept;
  DriveBinding(const DriveBinding&) = delete;
  DriveBinding& operator=(const DriveBinding&) = delete;

  // Ends the binding now; nothing happens when it has ended already.
  void release();

 private:
  friend DriveBinding bind_drive(char letter, const std::string& host_path);
  friend DriveBinding bind_drive(char letter, std::unique_ptr<Drive> drive);
  DriveBinding(char letter, std::string source, std::unique_ptr<Drive> drive);

  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Binds a drive letter (either case) to a host folder, or to a CD-ROM image
// file, for as long as the result lives: the letter then names that drive in
// every path, search and open, and the drives/ entry for it is not used.
// When the host path is neither, the letter has no drive while bound. A
// character that is not a letter binds nothing.
[[nodiscard]] DriveBinding bind_drive(char letter, const std::string& host_path);
// The same with a drive made in code.
[[nodiscard]] DriveBinding bind_drive(char letter, std::unique_ptr<Drive> drive);

}  // namespace vlm::dos
