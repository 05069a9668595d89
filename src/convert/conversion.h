#pragma once
// The conversion run: directory file to script file, log and collected list.
#include <string>
#include <string_view>

namespace vlm {

enum class RunResult { finished, aborted };

RunResult run_conversion(const std::string& cd_name, int date_stamps_mode, int filelength_mode);
// 0 Continue, 1 Abort, other: left without a choice.
int ask_continue_abort();
bool is_date_stamp(std::string_view text);

}  // namespace vlm
