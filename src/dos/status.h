#pragma once
// Done, or why not: what a write, a removal, a rename or a new folder of
// the DOS layer gives back. The failure carries the DOS-style code the
// screens show and the host's errno the command line says in words
// (reason_text).
#include "dos/reasons.h"

namespace vlm::dos {

class Status {
 public:
  // Done.
  Status() = default;
  Status(const Failure& failure) : failed_(true), failure_(failure) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Why it was not done; meaningless when it was.
  const Failure& failure() const { return failure_; }

 private:
  bool failed_ = false;
  Failure failure_;
};

}  // namespace vlm::dos
