#pragma once
// What the pass that takes descriptions from archives tells as it goes.
#include <string>

#include "diz/archive_diz.h"

namespace vlm::diz {

class DizReport {
 public:
  virtual ~DizReport() = default;
  // An archive whose description could not be had (damaged, cut short,
  // encrypted, beyond the limits, unreadable): its DOS path and why.
  virtual void archive_failed(const std::string& dos_path, DizOutcome why) = 0;
  // An archive of a format no reader here reads.
  virtual void no_reader(const std::string& dos_path, ArchiveKind kind) = 0;
  // A file the pass needs could not be read or written, or its folder made:
  // its DOS path. The pass then fails.
  virtual void file_failed(const std::string& dos_path) = 0;
};

}  // namespace vlm::diz
