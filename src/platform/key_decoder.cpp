#include "platform/key_decoder.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace vlm {
namespace {

constexpr std::size_t max_params = 32;  // longer sequences are garbage, dropped

// PC scan code of every printable ASCII character on a US keyboard (shifted
// characters share their key's code).
constexpr std::array<std::uint8_t, 128> scan_table = [] {
  std::array<std::uint8_t, 128> t{};
  auto set = [&t](std::string_view chars, std::uint8_t scan) {
    for (char c : chars) t[static_cast<unsigned char>(c)] = scan;
  };
  set("1!", 2); set("2@", 3); set("3#", 4); set("4$", 5); set("5%", 6);
  set("6^", 7); set("7&", 8); set("8*", 9); set("9(", 10); set("0)", 11);
  set("-_", 12); set("=+", 13);
  set("qQ", 16); set("wW", 17); set("eE", 18); set("rR", 19); set("tT", 20);
  set("yY", 21); set("uU", 22); set("iI", 23); set("oO", 24); set("pP", 25);
  set("[{", 26); set("]}", 27);
  set("aA", 30); set("sS", 31); set("dD", 32); set("fF", 33); set("gG", 34);
  set("hH", 35); set("jJ", 36); set("kK", 37); set("lL", 38); set(";:", 39);
  set("'\"", 40); set("`~", 41); set("\\|", 43);
  set("zZ", 44); set("xX", 45); set("cC", 46); set("vV", 47); set("bB", 48);
  set("nN", 49); set("mM", 50); set(",<", 51); set(".>", 52); set("/?", 53);
  set(" ", 57);
  return t;
}();

bool is_letter(std::uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// First number of a CSI parameter list of digits and ';' ("15;2" -> 15); 1
// when the list has none, as the default; -1 when too large for any key.
int first_param(const std::string& params) {
  int n = 0;
  std::size_t i = 0;
  for (; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i) {
    n = n * 10 + (params[i] - '0');
    if (n > 9999) return -1;
  }
  return i == 0 ? 1 : n;
}

// Which of Alt and Ctrl were held with a key. Shift is not kept: a PC gives
// the plain key for Shift with an arrow.
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
};

// The modifier number of xterm's "CSI 1;m X" and "SS3 m X" forms is 1 plus
// these bits. Meta is taken for Alt, as terminals send it for the Alt key.
constexpr int alt_bit = 2;
constexpr int ctrl_bit = 4;
constexpr int meta_bit = 8;

Modifiers modifiers_from(int number) {
  if (number < 2 || number > 16) return {};
  const int bits = number - 1;
  return Modifiers{(bits & (alt_bit | meta_bit)) != 0, (bits & ctrl_bit) != 0};
}

// The number after the last ';' of a parameter list, or the whole list's
// number when it has no ';' and `whole_list_counts`; 0 when there is none.
int last_param(const std::string& params, bool whole_list_counts) {
  const std::size_t semi = params.rfind(';');
  if (semi == std::string::npos && !whole_list_counts) return 0;
  const std::size_t from = semi == std::string::npos ? 0 : semi + 1;
  int n = 0;
  for (std::size_t i = from; i < params.size(); ++i) {
    if (params[i] < '0' || params[i] > '9') return 0;
    n = n * 10 + (params[i] - '0');
    if (n > 9999) return 0;
  }
  return n;
}

struct Arrow {
  std::uint8_t final_byte;
  Key plain;
  Key with_alt;
  Key with_ctrl;
};

constexpr std::array<Arrow, 4> arrows = {{
    {'A', keys::up, keys::alt_up, keys::ctrl_up},
    {'B', keys::down, keys::alt_down, keys::ctrl_down},
    {'C', keys::right, keys::alt_right, keys::ctrl_right},
    {'D', keys::left, keys::alt_left, keys::ctrl_left},
}};

// The modifiers of a sequence: its parameters' modifier number, and Alt when
// an extra Esc came before it.
Modifiers held_modifiers(const std::string& params, bool whole_list_counts, bool alt_prefix) {
  Modifiers m = modifiers_from(last_param(params, whole_list_counts));
  if (alt_prefix) m.alt = true;
  return m;
}

// An arrow as a PC gives it with these modifiers; Alt wins over Ctrl, as in
// the PC keyboard service.
Key arrow_key(const Arrow& a, Modifiers m) {
  return m.alt ? a.with_alt : m.ctrl ? a.with_ctrl : a.plain;
}

// The final bytes that mean the same after CSI and SS3: cursor keys, Home,
// End and F1 to F4. Returns whether the byte was one of them. Only the
// arrows take the modifiers; the others come as the plain key.
bool cursor_or_pf_key(std::uint8_t final_byte, Modifiers m, std::vector<Key>& out) {
  for (const Arrow& a : arrows) {
    if (a.final_byte == final_byte) {
      out.push_back(arrow_key(a, m));
      return true;
    }
  }
  switch (final_byte) {
    case 'H': out.push_back(keys::home); return true;
    case 'F': out.push_back(keys::end); return true;
    case 'P': case 'Q': case 'R': case 'S':
      out.push_back(keys::f(final_byte - 'P' + 1));
      return true;
    default:
      return false;
  }
}

bool plain_params(const std::string& params) {
  for (char c : params) {
    if (!((c >= '0' && c <= '9') || c == ';')) return false;
  }
  return true;
}

}  // namespace

Key ascii_key(std::uint8_t ch) {
  switch (ch) {
    case 8: case 127: return keys::backspace;
    case 9: return keys::tab;
    case 10: case 13: return keys::enter;
    case 27: return keys::esc;
    case 0: return Key{0, 3};
    case 28: return Key{28, 43};
    case 29: return Key{29, 27};
    case 30: return Key{30, 7};
    case 31: return Key{31, 12};
    default: break;
  }
  if (ch >= 1 && ch <= 26) return Key{ch, scan_table['a' + ch - 1]};
  if (ch < 128) return Key{ch, scan_table[ch]};
  return Key{ch, 0};
}

Key alt_letter_key(std::uint8_t letter) { return Key{0, scan_table[letter & 0x7F]}; }

void KeyDecoder::reset() {
  state_ = State::ground;
  alt_prefix_ = false;
  params_.clear();
  utf8_.reset();
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& out) {
  for (unsigned char b : bytes) feed(b, out);
}

void KeyDecoder::ground_byte(std::uint8_t b, std::vector<Key>& out) {
  if (b == 27) {
    state_ = State::esc;
  } else if (b < 0x80) {
    out.push_back(ascii_key(b));
  } else if (utf8_.feed(b).kind == Utf8Decoder::Step::Kind::more) {
    state_ = State::utf8;
  }
  // Anything else cannot start a UTF-8 character: ignored.
}

void KeyDecoder::feed(std::uint8_t b, std::vector<Key>& out) {
  switch (state_) {
    case State::ground:
      ground_byte(b, out);
      return;

    case State::esc:
      if (b == '[') {
        state_ = State::csi;
        params_.clear();
      } else if (b == 'O') {
        state_ = State::ss3;
        params_.clear();
      } else if (is_letter(b)) {
        reset();
        out.push_back(alt_letter_key(b));
      } else if (b == 27) {
        // Either Esc twice or Esc before a key's sequence, as some terminals
        // send Alt with a cursor key: the next byte tells.
        state_ = State::esc_esc;
      } else {
        reset();
        out.push_back(keys::esc);
        ground_byte(b, out);
      }
      return;

    case State::esc_esc:
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::csi : State::ss3;
        params_.clear();
        alt_prefix_ = true;
      } else {
        out.push_back(keys::esc);
        state_ = State::esc;
        feed(b, out);
      }
      return;

    case State::csi:
      if (b == '[' && params_.empty()) {
        state_ = State::linux_fn;
      } else if (b >= 0x20 && b <= 0x3F) {
        if (params_.size() < max_params) {
          params_ += static_cast<char>(b);
        } else {
          params_[0] = '!';  // marks the sequence as garbage; it ends at its final byte
        }
      } else if (b >= 0x40 && b <= 0x7E) {
        finish_csi(b, out);
        reset();
      } else {
        // A control byte or non-ASCII inside a sequence: drop the sequence, keep the byte.
        reset();
        ground_byte(b, out);
      }
      return;

    case State::ss3:
      if ((b >= '0' && b <= '9') || b == ';') {
        if (params_.size() < max_params) params_ += static_cast<char>(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        finish_ss3(b, out);
        reset();
      } else {
        reset();
        ground_byte(b, out);
      }
      return;

    case State::linux_fn:
      reset();
      if (b >= 'A' && b <= 'E') {
        out.push_back(keys::f(b - 'A' + 1));
      } else if (b < 0x20 || b >= 0x7F) {
        ground_byte(b, out);
      }
      return;

    case State::utf8: {
      const Utf8Decoder::Step step = utf8_.feed(b);
      if (step.kind == Utf8Decoder::Step::Kind::more) return;
      reset();
      if (step.kind == Utf8Decoder::Step::Kind::character) {
        auto code = cp437::from_unicode(step.code_point);
        // Glyphs of the codes below 32 are not typed characters: as keys they
        // would act as Enter, Esc or Backspace.
        if (code && *code >= 32) out.push_back(Key{*code, 0});
      } else if (step.reread) {
        // The character broke off: it is dropped, this byte is read afresh.
        ground_byte(b, out);
      }
      return;
    }
  }
}

void KeyDecoder::finish_csi(std::uint8_t final_byte, std::vector<Key>& out) {
  if (!plain_params(params_)) return;
  if (cursor_or_pf_key(final_byte, held_modifiers(params_, false, alt_prefix_), out)) return;
  if (final_byte == 'Z') {
    out.push_back(keys::back_tab);
    return;
  }
  if (final_byte != '~') return;
  const int number = first_param(params_);
  switch (number) {
    case 1: case 7: out.push_back(keys::home); return;
    case 2: out.push_back(keys::ins); return;
    case 3: out.push_back(keys::del); return;
    case 4: case 8: out.push_back(keys::end); return;
    case 5: out.push_back(keys::pgup); return;
    case 6: out.push_back(keys::pgdn); return;
    case 11: case 12: case 13: case 14: case 15:
      out.push_back(keys::f(number - 10));
      return;
    case 17: case 18: case 19: case 20: case 21:
      out.push_back(keys::f(number - 11));
      return;
    case 23: out.push_back(keys::f11); return;
    case 24: out.push_back(keys::f12); return;
    default: return;
  }
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte, std::vector<Key>& out) {
  if (cursor_or_pf_key(final_byte, held_modifiers(params_, true, alt_prefix_), out)) return;
  switch (final_byte) {
    case 'M': out.push_back(keys::enter); return;
    case 'X': out.push_back(ascii_key('=')); return;
    default: break;
  }
  // Keypad in application mode: j..y are * + , - . / 0..9.
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr char keypad[] = "*+,-./0123456789";
    out.push_back(ascii_key(static_cast<std::uint8_t>(keypad[final_byte - 'j'])));
  }
}

void KeyDecoder::on_timeout(std::vector<Key>& out) {
  const State s = state_;
  const bool bare = params_.empty();
  // An Esc held in front of a sequence that did not come was typed.
  if (alt_prefix_ && bare) out.push_back(keys::esc);
  reset();
  switch (s) {
    case State::esc:
      out.push_back(keys::esc);
      break;
    case State::esc_esc:
      out.push_back(keys::esc);
      out.push_back(keys::esc);
      break;
    case State::csi:
      // Esc and "[" typed by hand; a sequence cut off after its parameters is dropped.
      if (bare) {
        out.push_back(keys::esc);
        out.push_back(ascii_key('['));
      }
      break;
    case State::ss3:
      if (bare) out.push_back(alt_letter_key('O'));
      break;
    default:
      break;
  }
}

}  // namespace vlm
