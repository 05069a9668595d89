/*
 * Runs a test body in a forked child that first gives a folder tree to another user and drops
 * root. The result comes back as the child's exit status: 0 for true, 1 for false, 3 when the
 * privileges could not be dropped.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testkit/dos_state.h"

namespace vlm::test {

namespace {

constexpr uid_t nobody = 65534;
constexpr int no_privileges_dropped = 3;

}  // namespace

std::optional<bool> as_unprivileged_user(const std::filesystem::path& tree,
                                         const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    std::error_code ec;
    bool given = ::chown(tree.c_str(), nobody, nobody) == 0;
    for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
         given && !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      given = ::lchown(it->path().c_str(), nobody, nobody) == 0;
    }
    // The order matters: after setuid the process may no longer change its groups.
    if (!given || ::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      ::_exit(no_privileges_dropped);
    }
    dos::identity_changed();
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  // A child ended by a signal counts as a failed body, not as nothing.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  if (WEXITSTATUS(status) == no_privileges_dropped) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

}  // namespace vlm::test
