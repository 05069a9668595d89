#pragma once
// Permissions do not stop root, and CI runs the tests as root: a case about
// a file or folder that refuses access runs in a child process that gives
// the tree to an unprivileged user and becomes that user.
#include <filesystem>
#include <functional>
#include <optional>

namespace vlm::test {

// Runs `body` as an unprivileged user (in a child when the test runs as
// root; here otherwise) after giving `tree` to that user. Returns what the
// body returned, or nothing when the privileges could not be dropped.
std::optional<bool> as_unprivileged_user(const std::filesystem::path& tree,
                                         const std::function<bool()>& body);

}  // namespace vlm::test
