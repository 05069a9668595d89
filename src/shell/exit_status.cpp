/*
 * Renders a job's result as text in a fixed field order, counts in plain decimal.
 */
#include "shell/exit_status.h"

namespace vlm::cli {

std::string summary_line(const Summary& s) {
  return s.cd + "\t" + std::to_string(s.directories) + "\t" + std::to_string(s.entries) + "\t" +
         std::to_string(s.skipped) + "\t" + s.script_path + "\t" + std::string(s.outcome);
}

}  // namespace vlm::cli
