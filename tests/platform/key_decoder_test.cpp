// Byte sequences of xterm, tmux, rxvt and the Linux console decoded into PC keys.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testkit/memory_platform.h"

namespace vlm {
namespace {

std::string describe(const std::vector<Key>& ks) {
  std::string s;
  for (const Key& k : ks) s += "(" + std::to_string(k.ch) + "," + std::to_string(k.scan) + ")";
  return s.empty() ? "none" : s;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;          // complete as soon as the bytes are in
  std::vector<Key> after_timeout; // what the Esc delay then adds
  bool held_silently = false;     // waits for more, then drops what it held
};

constexpr Key alt(std::uint8_t scan) { return Key{0, scan}; }

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Cursor keys: normal (CSI) and application (SS3) mode.
      {"arrows csi", "\x1b[A\x1b[B\x1b[D\x1b[C", {keys::up, keys::down, keys::left, keys::right}, {}},
      {"arrows ss3", "\x1bOA\x1bOB\x1bOD\x1bOC", {keys::up, keys::down, keys::left, keys::right}, {}},
      // Arrows with modifiers get the PC's codes; Shift leaves the plain arrow.
      {"alt arrows xterm", "\x1b[1;3A\x1b[1;3B\x1b[1;3D\x1b[1;3C",
       {Key{0, 152}, Key{0, 160}, Key{0, 155}, Key{0, 157}}, {}},
      {"ctrl arrows xterm", "\x1b[1;5A\x1b[1;5B\x1b[1;5D\x1b[1;5C",
       {Key{0, 141}, Key{0, 145}, Key{0, 115}, Key{0, 116}}, {}},
      {"shift arrows xterm", "\x1b[1;2A\x1b[1;2B\x1b[1;2D\x1b[1;2C",
       {keys::up, keys::down, keys::left, keys::right}, {}},
      {"alt wins over ctrl and shift", "\x1b[1;4B\x1b[1;7B\x1b[1;8D", {keys::alt_down, keys::alt_down, keys::alt_left}, {}},
      {"ctrl with shift", "\x1b[1;6C", {keys::ctrl_right}, {}},
      {"meta counts as alt", "\x1b[1;9A", {keys::alt_up}, {}},
      {"modified arrows ss3", "\x1bO1;3B\x1bO5D\x1bO2A", {keys::alt_down, keys::ctrl_left, keys::up}, {}},
      {"alt arrows as esc prefix", "\x1b\x1b[B\x1b\x1b[A\x1b\x1bOD\x1b\x1bOC",
       {keys::alt_down, keys::alt_up, keys::alt_left, keys::alt_right}, {}},
      {"esc prefix and ctrl", "\x1b\x1b[1;5C", {keys::alt_right}, {}},
      {"modifiers dropped on other keys", "\x1b[1;3H\x1b[3;5~\x1b\x1b[2~\x1b[1;2P",
       {keys::home, keys::del, keys::ins, keys::f(1)}, {}},
      {"home end csi", "\x1b[H\x1b[F", {keys::home, keys::end}, {}},
      {"home end ss3", "\x1bOH\x1bOF", {keys::home, keys::end}, {}},
      {"home end tilde", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {keys::home, keys::end, keys::home, keys::end}, {}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {keys::ins, keys::del, keys::pgup, keys::pgdn}, {}},
      {"F1-F4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {keys::f(1), keys::f(2), keys::f(3), keys::f(4)}, {}},
      {"F1-F4 rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {keys::f(1), keys::f(2), keys::f(3), keys::f(4)}, {}},
      {"F1-F5 linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {keys::f(1), keys::f(2), keys::f(3), keys::f(4), keys::f(5)}, {}},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {keys::f(5), keys::f(6), keys::f(7), keys::f(8), keys::f(9), keys::f10}, {}},
      {"shifted F1 xterm", "\x1b[1;2P", {keys::f(1)}, {}},
      {"F11 F12", "\x1b[23~\x1b[24~", {Key{0, 133}, Key{0, 134}}, {}},
      {"shift tab", "\x1b[Z", {Key{0, 15}}, {}},
      {"keypad application", "\x1bOM\x1bOp\x1bOy\x1bOk", {keys::enter, Key{'0', 11}, Key{'9', 10}, Key{'+', 13}}, {}},
      // Esc alone, twice, and before other input.
      {"lone esc", "\x1b", {}, {keys::esc}},
      // Two Escs wait for the next byte: it may make the second one Alt's prefix.
      {"esc esc", "\x1b\x1b", {}, {keys::esc, keys::esc}},
      {"esc esc esc", "\x1b\x1b\x1b", {keys::esc}, {keys::esc, keys::esc}},
      {"esc esc then letter", "\x1b\x1bx", {keys::esc, alt(45)}, {}},
      {"esc esc then enter", "\x1b\x1b\r", {keys::esc, keys::esc, keys::enter}, {}},
      {"esc esc bracket typed", "\x1b\x1b[", {}, {keys::esc, keys::esc, Key{'[', 26}}},
      {"esc esc o typed", "\x1b\x1bO", {}, {keys::esc, alt(24)}},
      {"esc then digit", "\x1b" "1", {keys::esc, Key{'1', 2}}, {}},
      {"esc then enter", "\x1b\r", {keys::esc, keys::enter}, {}},
      {"esc bracket typed", "\x1b[", {}, {keys::esc, Key{'[', 26}}},
      // Alt+letter.
      {"alt s", "\x1bs", {keys::alt_s}, {}},
      {"alt S", "\x1bS", {keys::alt_s}, {}},
      {"alt x and q", "\x1bx\x1bq", {alt(45), alt(16)}, {}},
      {"alt o alone", "\x1bO", {}, {alt(24)}},
      // Control keys.
      {"backspace 127", "\x7f", {keys::backspace}, {}},
      {"backspace 8", "\x08", {keys::backspace}, {}},
      {"enter cr lf", "\r\n", {keys::enter, keys::enter}, {}},
      {"tab", "\t", {keys::tab}, {}},
      {"ctrl c, ctrl backslash, ctrl z", "\x03\x1c\x1a", {Key{3, 46}, Key{28, 43}, Key{26, 44}}, {}},
      // Printable ASCII with the scan codes of a US keyboard.
      {"letters digits", "aP1 ~", {Key{'a', 30}, Key{'P', 25}, Key{'1', 2}, Key{' ', 57}, Key{'~', 41}}, {}},
      // UTF-8 to code page 437.
      {"umlauts", "\xc3\xbc\xc3\xa9\xc3\x84", {Key{129, 0}, Key{130, 0}, Key{142, 0}}, {}},
      {"box chars", "\xe2\x94\x8c\xe2\x95\x90\xe2\x96\x91", {Key{218, 0}, Key{205, 0}, Key{176, 0}}, {}},
      {"no cp437 code", "\xe2\x82\xac" "a", {Key{'a', 30}}, {}},                   // euro sign
      {"glyph of a control code", "\xe2\x99\xaa" "a", {Key{'a', 30}}, {}},         // note = code 13
      {"four-byte char", "\xf0\x9f\x98\x80" "b", {Key{'b', 48}}, {}},
      {"stray continuation", "\x80\xbf" "a", {Key{'a', 30}}, {}},
      {"overlong", "\xc0\xaf\xe0\x80\xaf" "a", {Key{'a', 30}}, {}},
      {"surrogate", "\xed\xa0\x80" "a", {Key{'a', 30}}, {}},
      {"cut off by ascii", "\xc3" "a", {Key{'a', 30}}, {}},
      {"cut off at the end", "\xe2\x94", {}, {}, true},
      // Sequences the system has no key for are dropped whole.
      {"unknown csi", "\x1b[99~\x1b[?1;2c\x1b[200~x", {Key{'x', 45}}, {}},
      {"sgr mouse", "\x1b[<0;10;5M" "y", {Key{'y', 21}}, {}},
      {"control byte breaks csi", "\x1b[1\r", {keys::enter}, {}},
      {"unfinished csi", "\x1b[12", {}, {}, true},
  };
  return table;
}

TEST(KeyDecoder, DecodesTerminalSequences) {
  for (const Case& c : cases()) {
    // Whole, and one byte at a time as slow reads deliver it: the same keys.
    for (bool bytewise : {false, true}) {
      KeyDecoder d;
      std::vector<Key> out;
      if (bytewise) {
        for (unsigned char b : c.bytes) d.feed(b, out);
      } else {
        d.feed(c.bytes, out);
      }
      EXPECT_EQ(describe(out), describe(c.keys)) << c.name << (bytewise ? " (bytewise)" : "");
      EXPECT_EQ(d.pending(), !c.after_timeout.empty() || c.held_silently) << c.name;
      std::vector<Key> later;
      d.on_timeout(later);
      EXPECT_EQ(describe(later), describe(c.after_timeout)) << c.name;
      EXPECT_FALSE(d.pending()) << c.name;
    }
  }
}

TEST(KeyDecoder, GarbageNeverSticksAndDecodingGoesOn) {
  std::mt19937 rng(1995);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder d;
    std::vector<Key> out;
    int len = 1 + round % 40;
    std::uint8_t last = 0;
    for (int i = 0; i < len; ++i) {
      last = static_cast<std::uint8_t>(byte(rng));
      d.feed(last, out);
    }
    // Whatever state the garbage left, a following arrow key still comes
    // through; right after an Esc it is Alt+Up, as terminals send that.
    out.clear();
    d.feed("\x1b[A", out);
    ASSERT_FALSE(out.empty()) << "round " << round;
    EXPECT_EQ(out.back(), last == 27 ? keys::alt_up : keys::up) << "round " << round;
    EXPECT_FALSE(d.pending());
  }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWhole) {
  KeyDecoder d;
  std::vector<Key> out;
  d.feed("\x1b[" + std::string(5000, '1') + "~", out);
  d.feed("\x1bOP", out);
  EXPECT_EQ(describe(out), describe({keys::f(1)}));
  EXPECT_FALSE(d.pending());
}

}  // namespace
}  // namespace vlm
