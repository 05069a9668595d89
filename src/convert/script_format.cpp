#include "convert/script_format.h"

#include <cstring>

namespace vlm {

namespace {

// A line is made room for whole, then each field is copied into it once:
// two lines are built for every entry of a disc, and growing the string
// field by field cost more than the copies.
class LineFill {
 public:
  LineFill(std::string& out, std::size_t size) : out_(out) {
    out_.resize(size);
    at_ = out_.data();
  }
  void put(std::string_view text) {
    const std::size_t n = text.size();
    const char* from = text.data();
    // Names, lengths and numbers are short: two overlapping fixed-size
    // copies cost less than a call for each.
    if (n >= 8 && n <= 16) {
      std::memcpy(at_, from, 8);
      std::memcpy(at_ + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(at_, from, 4);
      std::memcpy(at_ + n - 4, from + n - 4, 4);
    } else if (n > 16) {
      std::memcpy(at_, from, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) at_[i] = from[i];
    }
    at_ += n;
  }
  void put(char c) { *at_++ = c; }
  // `text`, then blanks to `width` columns.
  void put_padded(std::string_view text, std::size_t width) {
    put(text);
    for (std::size_t i = text.size(); i < width; ++i) *at_++ = ' ';
  }

 private:
  std::string& out_;
  char* at_ = nullptr;
};

std::size_t padded(std::size_t size, std::size_t width) { return size < width ? width : size; }

}  // namespace

std::string directory_tag(std::string_view number) {
  std::string tag;
  directory_tag(tag, number);
  return tag;
}

std::string directory_header(std::string_view tag, std::string_view dir_path) {
  std::string out;
  directory_header(out, tag, dir_path);
  return out;
}

void directory_tag(std::string& out, std::string_view number) {
  constexpr std::string_view mark = "(TR_CDDIR)  ";
  out.clear();
  out.reserve(mark.size() + number.size());
  out += mark;
  out += number;
}

void directory_header(std::string& out, std::string_view tag, std::string_view dir_path) {
  out.clear();
  out.reserve(tag.size() + 2 + dir_path.size() + 2);
  out += tag;
  out += "  ";
  out += dir_path;
  out += "\r\n";
}

void format_entry_line(std::string& out, std::string_view file_name, std::string_view length_text,
                       std::string_view description) {
  LineFill line(out, file_name.size() + length_text.size() + description.size() + 6);
  line.put(file_name);
  line.put("  ");
  line.put(length_text);
  line.put("  ");
  line.put(description);
  line.put("\r\n");
}

void format_list_line(std::string& out, std::string_view dir_number, std::string_view file_name,
                      std::string_view length_text, std::string_view description) {
  LineFill line(out, padded(dir_number.size(), 3) + padded(file_name.size(), 12) +
                          padded(length_text.size(), 7) + description.size() + 5);
  line.put_padded(dir_number, 3);
  line.put('|');
  line.put_padded(file_name, 12);
  line.put(' ');
  line.put_padded(length_text, 7);
  line.put(' ');
  line.put(description);
  line.put("\r\n");
}

std::string format_list_line(std::string_view dir_number, std::string_view file_name,
                             std::string_view length_text, std::string_view description) {
  std::string out;
  format_list_line(out, dir_number, file_name, length_text, description);
  return out;
}

}  // namespace vlm
