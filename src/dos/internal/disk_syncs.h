#pragma once
// Whether files and folders are put on the disk itself (fsync) where the
// layer does so for safety against a power cut. Only a test whose cases
// need no such safety turns it off (testkit), to keep from waiting on the
// disk hundreds of times.
namespace vlm::dos::detail {

inline bool disk_syncs_on = true;

}  // namespace vlm::dos::detail
