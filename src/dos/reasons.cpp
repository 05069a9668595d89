#include "dos/reasons.h"

#include <cerrno>
#include <cstring>

namespace vlm::dos {

namespace {

std::string_view image_text(ImageError error) {
  switch (error) {
    case ImageError::none:
    case ImageError::unreadable: return {};
    case ImageError::not_cd_image: return "not a CD image";
    case ImageError::cut_short: return "image cut short";
    case ImageError::damaged: return "damaged image";
    case ImageError::bin_missing: return "CUE sheet names a missing BIN";
    case ImageError::bin_unreadable: return "CUE sheet names an unreadable BIN";
    case ImageError::audio_only: return "audio-only disc";
  }
  return {};
}

// A device error the DOS layer made up (an injected fault) has no errno.
std::string_view code_text(int code) {
  switch (code) {
    case 0: return "write protected";
    case 2: return "not ready";
    default: return "general failure";
  }
}

}  // namespace

std::string reason_text(const Failure& failure) {
  if (failure.image == ImageError::unreadable && failure.host_errno == 0) return reason_text(Failure{-1, EIO});
  if (failure.image != ImageError::none && failure.image != ImageError::unreadable) {
    return std::string(image_text(failure.image));
  }
  switch (failure.host_errno) {
    case 0: return std::string(failure.code >= 0 ? code_text(failure.code) : "no such file or directory");
    case ENOENT: return "no such file or directory";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOTDIR: return "not a directory";
    // Folder drives answer so for a link that leads out of their root.
    case EXDEV: return "link out of drive";
    default: break;
  }
  // The host's own text, untranslated, in lower case as the others are.
  const char* text = ::strerrordesc_np(failure.host_errno);
  std::string out = text != nullptr ? text : "error " + std::to_string(failure.host_errno);
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

bool is_missing(const Failure& failure) {
  if (failure.image != ImageError::none) return false;
  if (failure.host_errno == 0) return failure.code < 0;
  return failure.host_errno == ENOENT || failure.host_errno == ENOTDIR;
}

std::string unreadable_text(const Failure& failure) { return "unreadable (" + reason_text(failure) + ")"; }

}  // namespace vlm::dos
