#pragma once
// What the pass that takes descriptions from archives tells as it goes.
#include <optional>
#include <string>

#include "diz/archive_diz.h"
#include "dos/reasons.h"

namespace vlm::diz {

class DizReport {
 public:
  virtual ~DizReport() = default;
  // An archive whose description could not be had (damaged, cut short,
  // encrypted, beyond the limits, unreadable): its DOS path and why.
  virtual void archive_failed(const std::string& dos_path, DizOutcome why) = 0;
  // An archive of a format no reader here reads.
  virtual void no_reader(const std::string& dos_path, ArchiveKind kind) = 0;
  // What a file the pass needs met: it could not be read, written or
  // removed, or a folder made.
  enum class FileStep { read, write, remove, make_folder };
  // That file's DOS path, the step that failed and why, when the host
  // said. The pass then fails.
  virtual void file_failed(const std::string& dos_path, FileStep step,
                           const std::optional<dos::Failure>& reason) = 0;
};

}  // namespace vlm::diz
