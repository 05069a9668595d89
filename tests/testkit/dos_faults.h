#pragma once
// Injecting faults into the DOS layer: counts start when set.
#include "dos/faults.h"

namespace vlm::dos {

void inject_faults(const Faults& faults);
void clear_faults();
namespace detail {
struct State;
}  // namespace detail

// For the life of the object nothing is put on the disk itself (no fsync):
// for tests that fault every step of many jobs and need no safety against
// a power cut. It switches the state installed when it is made, which must
// outlive it; a fresh or reset state has its syncs again.
class DiskSyncsLeftOut {
 public:
  DiskSyncsLeftOut();
  ~DiskSyncsLeftOut();
  DiskSyncsLeftOut(const DiskSyncsLeftOut&) = delete;
  DiskSyncsLeftOut& operator=(const DiskSyncsLeftOut&) = delete;

 private:
  detail::State* state_;
  bool before_;
};

}  // namespace vlm::dos
