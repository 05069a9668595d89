#pragma once
// Injecting faults into the DOS layer: counts start when set.
#include "dos/faults.h"

namespace vlm::dos {

void inject_faults(const Faults& faults);
void clear_faults();
// For the life of the object nothing is put on the disk itself (no fsync):
// for tests that fault every step of many jobs and need no safety against
// a power cut. The syncs come back afterwards, for the tests that follow in
// the same process.
class DiskSyncsLeftOut {
 public:
  DiskSyncsLeftOut();
  ~DiskSyncsLeftOut();
  DiskSyncsLeftOut(const DiskSyncsLeftOut&) = delete;
  DiskSyncsLeftOut& operator=(const DiskSyncsLeftOut&) = delete;

 private:
  bool before_;
};

}  // namespace vlm::dos
