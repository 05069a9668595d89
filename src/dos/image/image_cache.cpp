/*
 * Holds a short list of opened CD images, the last used first, each found by host path and checked
 * against the file's present identity. A request either moves a matching entry to the front or
 * opens the file anew, dropping a stale entry first and the last one when the list is full. Files
 * that turn out to be no image are held too, with their error, so asking again costs only a stat.
 * The choice of files worth keeping goes to held images at once and to later ones as they open.
 */
#include "dos/image/image_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dos/internal/host_names.h"
#include "dos/kept_files.h"
#include "dos/internal/state.h"

namespace vlm::dos::detail {

namespace {

// A DOS path as the within-drive path an image index gives ("GAMES/X.TXT"),
// upper-cased; "." and ".." taken as DOS takes them.
std::string image_path_of(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') dos_path.remove_prefix(2);
  std::vector<std::string> parts;
  while (!dos_path.empty()) {
    const std::size_t sep = dos_path.find_first_of("\\/");
    const std::string_view part = dos_path.substr(0, sep);
    dos_path = sep == std::string_view::npos ? std::string_view() : dos_path.substr(sep + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Nothing is popped at the root, so "C:\GAMES\..\..\X.TXT" gives "X.TXT".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(fold(part));
  }
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

bool stat_identity(const std::string& host_path, FileIdentity& out) {
  struct stat st {};
  if (::stat(host_path.c_str(), &st) != 0) return false;
  out = identity_of(st);
  return true;
}

}  // namespace

std::shared_ptr<ImageIndex> ImageCache::get(const std::string& host_path, ImageError& error, int& error_number) {
  error = ImageError::none;
  error_number = 0;
  FileIdentity now;
  if (!stat_identity(host_path, now)) {
    error = ImageError::unreadable;
    error_number = errno;
    return nullptr;
  }
  auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.host_path == host_path; });
  // A sheet's BIN written in place leaves the sheet as it was: the image
  // held then reads nothing, and is opened anew.
  if (it != held_.end() && it->identity == now && (!it->image || it->image->unchanged())) {
    // Moves the hit to the front and keeps the order of the rest: [A, B] with B asked for becomes
    // [B, A]. The entry is read through front() from here on, since `it` now points at another
    // one.
    std::rotate(held_.begin(), it, it + 1);
    error = held_.front().error;
    error_number = held_.front().error_number;
    return held_.front().image;
  }
  // The stale entry goes before the open, so a path is never held twice, and a failed open leaves
  // nothing outdated behind.
  if (it != held_.end()) let_go(static_cast<std::size_t>(it - held_.begin()));
  ImageOptions options;
  options.wanted = wanted();
  ++opens_;
  std::shared_ptr<ImageIndex> image = open_image(host_path, std::move(options), error, error_number);
  // An unreadable file is not remembered: it may be readable next time. Nor
  // is a sheet whose BIN is missing or unreadable: the sheet's own identity
  // does not change when the BIN comes.
  if (error == ImageError::unreadable || error == ImageError::bin_missing || error == ImageError::bin_unreadable) {
    return nullptr;
  }
  if (held_.size() >= capacity) let_go(held_.size() - 1);
  // The file may have been replaced between the stat above and the open, so an image is filed
  // under the identity it was opened with; only a failure is filed under `now`.
  held_.insert(held_.begin(), Held{host_path, image, image ? image->identity() : now, error, error_number});
  return image;
}

void ImageCache::let_go(std::size_t at) {
  // Its count is carried over so that the total does not drop. Only the cache's share of the image
  // is released: a drive still using it keeps it open.
  if (held_[at].image) bytes_gone_ += held_[at].image->stats().bytes_read;
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string ImageCache::problem(const std::string& host_path) {
  FileIdentity now;
  if (!stat_identity(host_path, now)) return {};
  for (const Held& h : held_) {
    // A held answer leaves the order of use alone, while get() below may push out another image.
    if (h.host_path == host_path && h.identity == now) return h.image ? std::string() : image_reason(h.error, h.error_number);
  }
  ImageError error = ImageError::none;
  int error_number = 0;
  if (get(host_path, error, error_number)) return {};
  return image_reason(error, error_number);
}

void ImageCache::keep_contents_of(std::string_view file_name, const std::vector<std::string>& dos_paths) {
  kept_name_ = fold(file_name);
  kept_paths_.clear();
  for (const std::string& p : dos_paths) kept_paths_.push_back(image_path_of(p));
  // wanted() looks paths up by binary search, which needs this order.
  std::sort(kept_paths_.begin(), kept_paths_.end());
  kept_paths_.erase(std::unique(kept_paths_.begin(), kept_paths_.end()), kept_paths_.end());
  for (Held& h : held_) {
    if (h.image) h.image->set_wanted(wanted());
  }
}

ImageIndex::Wanted ImageCache::wanted() const {
  if (kept_name_.empty() && kept_paths_.empty()) return nullptr;
  // The lambda owns copies, so an image can go on using it after the lists here change.
  return [name = kept_name_, paths = kept_paths_](std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.empty() && fold(last) == name) return true;
    return !paths.empty() && std::binary_search(paths.begin(), paths.end(), fold(path));
  };
}

std::uint64_t ImageCache::bytes_read() const {
  std::uint64_t n = bytes_gone_;
  for (const Held& h : held_) {
    if (h.image) n += h.image->stats().bytes_read;
  }
  return n;
}

}  // namespace vlm::dos::detail

namespace vlm::dos {

void keep_contents_of(std::string_view file_name, const std::vector<std::string>& dos_paths) {
  detail::state().images.keep_contents_of(file_name, dos_paths);
}

}  // namespace vlm::dos
