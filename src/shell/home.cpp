#include "shell/home.h"

#include <optional>
#include <string>

#include "dos/paths.h"
#include "platform/platform.h"
#include "settings/app_state.h"

namespace vlm {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A relative "VELMORA" is taken from the current directory, since every
// relative path resolves against the home directory. Nothing (with the
// reason) when it cannot be found.
std::optional<std::string> find_home_path(std::string& error) {
  std::string home;
  std::optional<std::string> env = platform().get_env("VELMORA");
  // An empty value counts as not set, as DOS drops a variable set to nothing.
  if (env && !env->empty()) {
    home = *env;
    if (home == "~" || home.starts_with("~/")) {
      // Without HOME "~/x" would become "/x", a folder at the root nobody meant.
      const std::optional<std::string> user_home = platform().get_env("HOME");
      if (!user_home || user_home->empty()) {
        error = "VELMORA is " + home + ", but HOME is not set to say where ~ is";
        return std::nullopt;
      }
      home = *user_home + home.substr(1);
    } else if (!is_separator(home.front()) && !(home.size() >= 2 && home[1] == ':')) {
      std::string cwd = platform().current_directory();
      if (!cwd.empty() && is_separator(cwd.back())) cwd.pop_back();
      home = cwd + "/" + home;
    }
  } else {
    home = platform().current_directory();
  }
  if (!home.empty() && is_separator(home.back())) home.pop_back();
  return home;
}

}  // namespace

std::string set_up_home() {
  std::string error;
  const std::optional<std::string> home = find_home_path(error);
  if (!home) return error;
  home_path = *home;
  dos::set_home(home_path.empty() ? "/" : home_path);
  return {};
}

}  // namespace vlm
