// DOS paths resolved over a small drive tree with links (to files, to
// folders, back up, dangling, in a loop) and a FIFO: the length a lookup
// gives is exactly what an open for reading gives, a resolution does not
// depend on what the listing cache holds, a search shows 8.3 names only, and
// nothing ever blocks (a FIFO opened would hang the target).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "dos/files.h"
#include "dos/paths.h"
#include "dos/search.h"
#include "fuzz_check.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view tree_prefix = "vlmfuzz-tree-";

void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Trees of targets that ended: libFuzzer may end a process without running
// exit handlers, so each run clears what ended runs left.
void remove_ended_trees() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with(tree_prefix)) continue;
    const long pid = std::atol(name.c_str() + tree_prefix.size());
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0) fs::remove_all(e.path(), ec);
  }
}

// The home: drive D with GAMES (FILES.BBS, GAME.ZIP, a FIFO, links to a
// file, to a folder, up, nowhere and in a loop), and OUTSIDE beside it.
const fs::path& home() {
  static const fs::path path = [] {
    remove_ended_trees();
    const fs::path h = fs::temp_directory_path() / (std::string(tree_prefix) + std::to_string(::getpid()));
    fs::remove_all(h);
    const fs::path d = h / "drives" / "D";
    put(d / "GAMES" / "FILES.BBS", "GAME.ZIP  5  A game\r\n");
    put(d / "GAMES" / "GAME.ZIP", "12345");
    put(d / "GAMES" / "SUB" / "DEEP.TXT", "deep");
    put(d / "Mixed Case.Long.name", "long");
    put(h / "OUTSIDE" / "SECRET.TXT", "secret");
    ::mkfifo((d / "GAMES" / "PIPE.ZIP").c_str(), 0600);
    fs::create_symlink("GAME.ZIP", d / "GAMES" / "LINK.ZIP");
    fs::create_directory_symlink("SUB", d / "GAMES" / "SUBLINK");
    fs::create_directory_symlink("..", d / "GAMES" / "SUB" / "UP");
    fs::create_symlink("MISSING.ZIP", d / "GAMES" / "DANGLE.ZIP");
    fs::create_symlink("LOOP2", d / "GAMES" / "LOOP1");
    fs::create_symlink("LOOP1", d / "GAMES" / "LOOP2");
    fs::create_directory_symlink(h / "OUTSIDE", d / "ESCAPE");
    return h;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vlm::dos::set_home(home().string());
  // First byte even: a path on drive D; odd: a path relative to the home.
  // Paths from the host's root are left out: they would fuzz the host.
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = (data[0] & 1) == 0 ? "D:" + rest : rest;
  if (path.starts_with('\\') || path.starts_with('/')) return 0;

  const std::optional<std::int64_t> length = vlm::dos::regular_file_length(path);
  vlm::dos::File file = vlm::dos::open(path, vlm::dos::Mode::read);
  FUZZ_CHECK(length.has_value() == file.is_open());
  if (file) FUZZ_CHECK(file.length() == *length);
  file.close();

  const std::optional<std::string> host = vlm::dos::resolve(path);
  vlm::dos::drop_listing_cache();
  FUZZ_CHECK(vlm::dos::resolve(path) == host);

  vlm::dos::Search search;
  vlm::dos::FindEntry entry;
  int shown = 0;
  for (bool more = search.first(path, vlm::dos::attr_directory | vlm::dos::attr_hidden | vlm::dos::attr_system, entry);
       more && shown < 64; more = search.next(entry), ++shown) {
    if (entry.name == "." || entry.name == "..") continue;
    // A hidden entry is a host name that starts with a point, shown with it.
    std::string_view name = entry.name;
    if ((entry.attributes & vlm::dos::attr_hidden) != 0 && name.starts_with('.')) name.remove_prefix(1);
    const std::size_t dot = name.find('.');
    const std::size_t stem = dot == std::string::npos ? name.size() : dot;
    FUZZ_CHECK(stem >= 1 && stem <= 8);
    FUZZ_CHECK(dot == std::string::npos || name.size() - dot - 1 <= 3);
    for (char c : name) FUZZ_CHECK(!std::islower(static_cast<unsigned char>(c)) && c != ' ');
  }
  vlm::dos::drop_listing_cache();
  return 0;
}
