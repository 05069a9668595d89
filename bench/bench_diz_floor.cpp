// The least work `job --diz` can do on a disc of archives: every regular
// file below the disc opened with libarchive's seekable ZIP reader and only
// its FILE_ID.DIZ read. Prints how many descriptions it read and their bytes.
//
//   bench_diz_floor DISC
#include <archive.h>
#include <archive_entry.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_diz_floor DISC\n");
    return 2;
  }
  long found = 0;
  long long bytes = 0;
  char buffer[16 * 1024];
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(argv[1])) {
    if (!e.is_regular_file()) continue;
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, e.path().c_str(), 64 * 1024) == ARCHIVE_OK) {
      archive_entry* entry = nullptr;
      while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        if (strcasecmp(archive_entry_pathname(entry), "FILE_ID.DIZ") != 0) continue;
        for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;) bytes += n;
        ++found;
        break;
      }
    }
    archive_read_free(a);
  }
  std::printf("%ld %lld\n", found, bytes);
  return found > 0 ? 0 : 1;
}
