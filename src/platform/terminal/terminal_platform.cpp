#include "platform/terminal/terminal_platform.h"

// ncurses draws; the keyboard is read straight from the terminal and decoded
// by KeyDecoder, so that the byte sequences are handled by tested code.
#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"
#include "platform/host_services.h"
#include "platform/key_decoder.h"
#include "platform/terminal_render.h"

extern char** environ;

namespace vlm {
namespace {

// ---- state shared with the signal handlers (async-signal-safe only)

volatile sig_atomic_t g_term_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
volatile sig_atomic_t g_terminal_active = 0;  // the terminal is in program mode
int g_wake_write = -1;                        // self-pipe: wakes a wait on a signal

// What puts the terminal back as it was, written with write() alone.
std::array<char, 512> g_reset{};
std::size_t g_reset_len = 0;
struct termios g_shell_termios {};
volatile sig_atomic_t g_have_shell_termios = 0;

constexpr std::array<int, 6> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction g_previous_crash[crash_signals.size()];

constexpr int flush_interval_ms = 33;  // at most about 30 updates a second during long work

void wake() {
  if (g_wake_write >= 0) {
    char c = 1;
    ssize_t ignored = ::write(g_wake_write, &c, 1);
    (void)ignored;
  }
}

void restore_terminal_raw() {
  if (!g_terminal_active) return;
  host::write_all(STDOUT_FILENO, std::string_view(g_reset.data(), g_reset_len));
  if (g_have_shell_termios) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shell_termios);
}

void on_termination(int sig) {
  int saved = errno;
  g_term_signal = sig;
  wake();
  errno = saved;
}

void on_resize(int) {
  int saved = errno;
  g_resized = 1;
  wake();
  errno = saved;
}

void on_continue(int) {
  int saved = errno;
  g_resumed = 1;
  wake();
  errno = saved;
}

void on_stop(int) {
  int saved = errno;
  bool was_active = g_terminal_active != 0;
  restore_terminal_raw();
  g_terminal_active = 0;
  // Stop for real with the default action, then take the signal again.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(SIGTSTP);
  // Continued.
  ::sigaction(SIGTSTP, &mine, nullptr);
  if (was_active) g_terminal_active = 1;  // the terminal is set up again at the next wait
  g_resumed = 1;
  wake();
  errno = saved;
}

void on_crash(int sig, siginfo_t* info, void*) {
  restore_terminal_raw();
  g_terminal_active = 0;
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    if (crash_signals[i] == sig) ::sigaction(sig, &g_previous_crash[i], nullptr);
  }
  // A fault returns to the faulting instruction and meets the previous
  // handler (or the default action) there; a sent signal is raised again.
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

// tputs output collector for the reset string.
std::string* g_collect = nullptr;
int collect_char(int c) {
  if (g_collect != nullptr) *g_collect += static_cast<char>(c);
  return c;
}

std::string terminal_string(const char* capname) {
  char* cap = tigetstr(const_cast<char*>(capname));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  g_collect = &out;
  tputs(cap, 1, collect_char);
  g_collect = nullptr;
  return out;
}

std::int64_t now_ms() { return host::monotonic_ms(); }

// Empties the self-pipe (non-blocking) after it woke a wait.
void drain_wake_pipe(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

[[noreturn]] void throw_terminated() {
  int sig = g_term_signal;
  g_term_signal = 0;
  throw Terminated{sig};
}

}  // namespace

struct TerminalPlatform::State {
  SCREEN* screen = nullptr;
  bool curses_failed = false;
  bool active = false;  // program mode: raw keyboard, our screen
  bool utf8 = false;
  int colours = 8;
  bool blink = false;
  std::uint16_t shape = normal_cursor_shape;
  int shown_visibility = -1;
  int cursor_row = 0, cursor_col = 0;
  term::ShadowScreen shadow;
  std::vector<int> changed;
  std::array<wchar_t, 256> glyphs{};
  std::unordered_map<int, int> pairs;  // (fg << 16 | bg) -> colour pair
  int next_pair = 1;
  KeyDecoder decoder;
  std::int64_t last_byte_ms = 0;
  std::deque<Key> keys;
  std::int64_t last_flush_ms = 0;
  unsigned polls_since_clock = 0;
  bool bell_due = false;  // sounds after the next screen update
  int wake_read = -1;
  std::optional<host::TerminationSignals> termination;
  struct sigaction previous_winch {}, previous_cont {}, previous_tstp {};

  int pair_for(const term::CellStyle& s) {
    if (s.fg == COLOR_WHITE && s.bg == COLOR_BLACK) return 0;
    int key = (s.fg << 16) | s.bg;
    auto it = pairs.find(key);
    if (it != pairs.end()) return it->second;
    if (next_pair >= COLOR_PAIRS) return 0;  // out of pairs: the default colours
    int p = next_pair++;
    init_extended_pair(p, s.fg, s.bg);
    pairs.emplace(key, p);
    return p;
  }

  void read_input(int timeout_ms);
};

// Reads what the terminal has sent (waiting up to timeout_ms, -1 for ever,
// until a byte or a signal comes) and decodes it into the key queue.
void TerminalPlatform::State::read_input(int timeout_ms) {
  struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_read, POLLIN, 0}};
  int n = ::poll(fds, wake_read >= 0 ? 2 : 1, timeout_ms);
  if (n < 0) return;  // interrupted by a signal: the caller looks at the flags
  if (n > 0 && wake_read >= 0 && (fds[1].revents & POLLIN)) drain_wake_pipe(wake_read);
  std::vector<Key> got;
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    unsigned char buf[256];
    ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The terminal is gone (hang-up): end as on SIGHUP rather than spin.
    if (r <= 0) throw Terminated{SIGHUP};
    for (ssize_t i = 0; i < r; ++i) decoder.feed(buf[i], got);
    last_byte_ms = now_ms();
  }
  if (decoder.pending() && now_ms() - last_byte_ms >= KeyDecoder::esc_delay_ms) {
    decoder.on_timeout(got);
  }
  keys.insert(keys.end(), got.begin(), got.end());
}

TerminalPlatform::TerminalPlatform() : state_(std::make_unique<State>()) {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  state_->utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  // The locale stays as set here, so the glyphs are chosen once.
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    wchar_t w = 0;
    if (state_->utf8) {
      w = static_cast<wchar_t>(cp437::to_unicode(c));
      // Each glyph must take exactly one column, whatever the width tables say.
      if (::wcwidth(w) != 1) w = 0;
    }
    if (w == 0) w = static_cast<wchar_t>(term::glyph(c, false)[0]);
    state_->glyphs[static_cast<std::size_t>(code)] = w;
  }

  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    state_->wake_read = fds[0];
    g_wake_write = fds[1];
  }

  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait wakes up
  state_->termination.emplace(on_termination, false);
  sa.sa_handler = on_resize;
  ::sigaction(SIGWINCH, &sa, &state_->previous_winch);
  sa.sa_handler = on_continue;
  ::sigaction(SIGCONT, &sa, &state_->previous_cont);
  sa.sa_handler = on_stop;
  ::sigaction(SIGTSTP, &sa, &state_->previous_tstp);

  struct sigaction crash {};
  sigfillset(&crash.sa_mask);
  crash.sa_flags = SA_SIGINFO | SA_RESETHAND;
  crash.sa_sigaction = on_crash;
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    ::sigaction(crash_signals[i], &crash, &g_previous_crash[i]);
  }
}

TerminalPlatform::~TerminalPlatform() {
  restore_mode();
  if (state_->screen != nullptr) {
    delscreen(state_->screen);
    state_->screen = nullptr;
  }
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    ::sigaction(crash_signals[i], &g_previous_crash[i], nullptr);
  }
  state_->termination.reset();
  ::sigaction(SIGWINCH, &state_->previous_winch, nullptr);
  ::sigaction(SIGCONT, &state_->previous_cont, nullptr);
  ::sigaction(SIGTSTP, &state_->previous_tstp, nullptr);
  if (g_wake_write >= 0) ::close(g_wake_write);
  g_wake_write = -1;
  if (state_->wake_read >= 0) ::close(state_->wake_read);
}

// ---------------------------------------------------------------- set-up

namespace {

bool terminal_size(int& cols, int& rows) {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
  }
  cols = COLS;
  rows = LINES;
  return false;
}

// Tells ncurses the terminal's own size, whatever LINES and COLUMNS say.
void fit_to_terminal() {
  int cols = 0, rows = 0;
  if (terminal_size(cols, rows)) resizeterm(rows, cols);
}

// Starts ncurses on the terminal; false when there is none we can drive.
bool start_curses(SCREEN*& screen, bool& failed) {
  if (screen != nullptr) return true;
  if (failed) return false;
  const char* term_name = std::getenv("TERM");
  if (term_name == nullptr || *term_name == '\0' || !::isatty(STDIN_FILENO) ||
      !::isatty(STDOUT_FILENO)) {
    failed = true;
    return false;
  }
  struct termios shell {};
  if (::tcgetattr(STDIN_FILENO, &shell) == 0) {
    g_shell_termios = shell;
    g_have_shell_termios = 1;
  }
  // Ask the terminal database first: newterm() does not free all it took
  // when the type is unknown.
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) {
    failed = true;
    return false;
  }
  del_curterm(set_curterm(nullptr));
  screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    failed = true;
    return false;
  }
  set_term(screen);
  fit_to_terminal();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  }
  // Until the screen has been given back once, ncurses sends what it has
  // at every cursor movement, so an update went out in a write per run of
  // changed cells; given back and taken again before anything is drawn,
  // each update goes out whole.
  endwin();
  doupdate();
  std::string reset = terminal_string("sgr0") + terminal_string("cnorm") + terminal_string("rmcup");
  g_reset_len = std::min(reset.size(), g_reset.size());
  std::memcpy(g_reset.data(), reset.data(), g_reset_len);
  return true;
}


}  // namespace

AdapterInfo TerminalPlatform::query_adapter() {
  State& s = *state_;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    return {Adapter::none, 0, "not a terminal"};
  }
  if (!start_curses(s.screen, s.curses_failed)) {
    return {Adapter::none, 0, "not a terminal (TERM is not set or not known)"};
  }
  if (!has_colors()) return {Adapter::mda, 0, "no colour"};

  int cols = 0, rows = 0;
  terminal_size(cols, rows);
  if (cols >= screen_cols && rows >= screen_rows) return {Adapter::vga, 256, ""};

  // Too small: ask for more room in the terminal itself and wait.
  set_text_mode();
  for (;;) {
    g_resized = 0;
    terminal_size(cols, rows);
    resizeterm(rows, cols);
    if (cols >= screen_cols && rows >= screen_rows) break;
    erase();
    const std::vector<std::string> request = term::size_request(cols, rows);
    for (std::size_t row = 0; row < request.size(); ++row) {
      mvaddnstr(static_cast<int>(row), 0, request[row].c_str(), std::max(cols, 1));
    }
    refresh();
    bool gave_up = false;
    while (!g_resized && !gave_up) {
      if (g_term_signal) throw_terminated();
      int timeout = s.decoder.pending() ? KeyDecoder::esc_delay_ms : -1;
      s.read_input(timeout);
      // Only Esc counts here; other keys answer nothing and are dropped.
      for (const Key& k : s.keys) {
        if (k == keys::esc) gave_up = true;
      }
      s.keys.clear();
    }
    if (gave_up) {
      erase();
      refresh();
      return {Adapter::cga, 0, term::size_refusal(cols, rows)};
    }
  }
  erase();
  s.shadow.invalidate();
  return {Adapter::vga, 256, ""};
}

void TerminalPlatform::set_text_mode() {
  State& s = *state_;
  if (!start_curses(s.screen, s.curses_failed)) return;
  if (s.active) return;
  if (has_colors()) s.colours = COLORS;
  s.active = true;
  g_terminal_active = 1;
  reset_prog_mode();
  clearok(curscr, TRUE);
  s.shadow.invalidate();
  s.shown_visibility = -1;
  flush();
}

void TerminalPlatform::restore_mode() {
  State& s = *state_;
  if (s.screen == nullptr) return;
  // A bell still waiting for its update would be lost with the screen.
  if (s.active && s.bell_due) flush();
  if (s.active) {
    s.active = false;
    g_terminal_active = 0;
    curs_set(1);
  }
  // Also after a refused start-up, when ncurses was started but never drew.
  if (!isendwin()) endwin();
}

// ---------------------------------------------------------------- display

void TerminalPlatform::set_cursor_position(int row, int col) {
  state_->cursor_row = row;
  state_->cursor_col = col;
}

std::uint16_t TerminalPlatform::cursor_shape() { return state_->shape; }

void TerminalPlatform::set_cursor_shape(std::uint16_t shape) { state_->shape = shape; }

void TerminalPlatform::set_blink_mode(bool blink) {
  if (state_->blink != blink) state_->shadow.invalidate();  // bit 7 means something else now
  state_->blink = blink;
}

namespace {

// Deals with what the signal handlers noted: a new terminal size, or the
// program continued after a stop. Both end in a whole redraw.
void handle_terminal_events(term::ShadowScreen& shadow, int& shown_visibility) {
  const bool resized = g_resized != 0;
  const bool resumed = g_resumed != 0;
  if (!resized && !resumed) return;
  g_resized = 0;
  g_resumed = 0;
  // After a stop the terminal was given back by the stop handler behind
  // ncurses' back: let ncurses give it back officially, then take it again.
  if (resumed) endwin();
  fit_to_terminal();
  if (resumed) {
    reset_prog_mode();
    shown_visibility = -1;
    g_terminal_active = 1;
  }
  clearok(curscr, TRUE);
  shadow.invalidate();
}

}  // namespace

void TerminalPlatform::flush() {
  State& s = *state_;
  if (!s.active) return;
  draw_held();
  handle_terminal_events(s.shadow, s.shown_visibility);
  s.changed.clear();
  s.shadow.diff(cells_, s.changed);
  int rows = std::min(LINES, screen_rows);
  int cols = std::min(COLS, screen_cols);
  const bool colour = has_colors();
  for (int index : s.changed) {
    int r = index / screen_cols;
    int c = index % screen_cols;
    if (r >= rows || c >= cols) continue;
    std::uint16_t cell = cells_[static_cast<std::size_t>(index)];
    auto code = static_cast<std::uint8_t>(cell & 0xFF);
    auto style = term::style_for(static_cast<std::uint8_t>(cell >> 8), s.blink, s.colours);
    attr_t a = A_NORMAL;
    if (style.bold) a |= A_BOLD;
    if (style.blink) a |= A_BLINK;
    int pair = colour ? s.pair_for(style) : 0;
    wchar_t text[2] = {s.glyphs[code], L'\0'};
    cchar_t cc;
    setcchar(&cc, text, a, 0, &pair);
    mvwadd_wchnstr(stdscr, r, c, &cc, 1);
  }
  int visibility = s.shape == hidden_cursor_shape ? 0 : 1;
  if (visibility != s.shown_visibility) {
    curs_set(visibility);
    s.shown_visibility = visibility;
  }
  int cr = std::clamp(s.cursor_row, 0, std::max(rows - 1, 0));
  int ccol = std::clamp(s.cursor_col, 0, std::max(cols - 1, 0));
  wmove(stdscr, cr, ccol);
  wnoutrefresh(stdscr);
  doupdate();
  if (s.bell_due) {
    s.bell_due = false;
    ::beep();
  }
  s.last_flush_ms = now_ms();
}

// ---------------------------------------------------------------- keyboard

bool TerminalPlatform::key_waiting() {
  State& s = *state_;
  flush();
  if (g_term_signal) throw_terminated();
  if (s.keys.empty()) s.read_input(0);
  return !s.keys.empty();
}

Key TerminalPlatform::read_key() {
  State& s = *state_;
  flush();
  for (;;) {
    if (g_term_signal) throw_terminated();
    if (g_resized || g_resumed) flush();
    if (!s.keys.empty()) {
      Key k = s.keys.front();
      s.keys.pop_front();
      return k;
    }
    int timeout = -1;
    if (s.decoder.pending()) {
      timeout = static_cast<int>(
          std::max<std::int64_t>(0, KeyDecoder::esc_delay_ms - (now_ms() - s.last_byte_ms)));
    }
    s.read_input(timeout);
  }
}

// ---------------------------------------------------------------- speaker and clocks

// A run that beeps for every missing file would otherwise bring the whole
// screen up to date for each one. The bell goes out with the next update, at
// the capped rate, after the cells drawn before it; bells closer together
// than that sound as one, as a terminal would ring them.
void TerminalPlatform::beep(int) {
  State& s = *state_;
  if (!s.active) return;
  s.bell_due = true;
  if (now_ms() - s.last_flush_ms >= flush_interval_ms) flush();
}

void TerminalPlatform::sleep_ms(int ms) {
  State& s = *state_;
  flush();
  std::int64_t until = now_ms() + std::max(ms, 0);
  // Wakes for signals: a resize is redrawn at once, a termination ends the
  // sleep early and is raised at the next check.
  for (;;) {
    std::int64_t left = until - now_ms();
    if (left <= 0 || g_term_signal) return;
    struct pollfd fd = {s.wake_read, POLLIN, 0};
    int n = ::poll(&fd, s.wake_read >= 0 ? 1 : 0, static_cast<int>(left));
    if (n > 0) drain_wake_pipe(s.wake_read);
    if (g_resized || g_resumed) flush();
  }
}

std::int64_t TerminalPlatform::monotonic_ms() { return now_ms(); }

CalendarTime TerminalPlatform::local_time() { return host::local_time(); }

void TerminalPlatform::poll() {
  if (g_term_signal) throw_terminated();
  // The clock is read every few calls only: a call comes for every entry of
  // long work, thousands of times between two flushes.
  constexpr unsigned clock_every = 8;
  if (g_resized || g_resumed) {
    flush();
  } else if (++state_->polls_since_clock >= clock_every) {
    state_->polls_since_clock = 0;
    if (now_ms() - state_->last_flush_ms >= flush_interval_ms) flush();
  }
}

// ---------------------------------------------------------------- processes and environment

int TerminalPlatform::run_command(const std::string& command_line) {
  State& s = *state_;
  flush();
  bool was_active = s.active;
  restore_mode();

  // As system() does: the command owns Ctrl+C and Ctrl+\ while it runs.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&empty);
  std::string cmd = command_line;
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  char* argv[] = {sh, dash_c, cmd.data(), nullptr};
  int status = 127;
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) == 0) {
    // Without its signal set-up the command would inherit the ignored Ctrl+C.
    const bool attr_ready = posix_spawnattr_setsigdefault(&attr, &defaults) == 0 &&
                            posix_spawnattr_setsigmask(&attr, &empty) == 0 &&
                            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    pid_t pid = 0;
    if (attr_ready && ::posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ) == 0) {
      int ws = 0;
      pid_t r;
      do {
        r = ::waitpid(pid, &ws, 0);
      } while (r < 0 && errno == EINTR);
      if (r == pid) status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    }
    posix_spawnattr_destroy(&attr);
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);

  // A command that failed (an editor not found, a file it refused) has said
  // why on the terminal; the screens drawn at once would wipe that away.
  // One ended by the operator's own Ctrl+C has nothing to read.
  if (status != 0 && status != 128 + SIGINT && was_active) wait_for_a_key(status);
  if (was_active) set_text_mode();
  return status;
}

void TerminalPlatform::wait_for_a_key(int status) {
  const std::string text =
      "\r\nvelmora: the command ended with status " + std::to_string(status) + "; press a key to go back ";
  std::size_t off = 0;
  while (off < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  struct termios saved {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Keys typed while the command ran were meant for it, not for this.
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  const int wake_read = state_->wake_read;
  // A termination signal ends the wait too; the next poll() takes it.
  while (g_term_signal == 0) {
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_read, POLLIN, 0}};
    const int n = ::poll(fds, wake_read >= 0 ? 2 : 1, -1);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && wake_read >= 0 && (fds[1].revents & POLLIN)) drain_wake_pipe(wake_read);
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      // The whole key, with the rest of one that sends several bytes (an arrow).
      raw.c_cc[VTIME] = 1;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      char key[32];
      while (::read(STDIN_FILENO, key, sizeof key) > 0) {
      }
      break;
    }
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

std::optional<std::string> TerminalPlatform::get_env(const std::string& name) { return host::get_env(name); }

std::string TerminalPlatform::current_directory() { return host::current_directory(); }

void TerminalPlatform::write_stdout(const std::string& text) {
  restore_mode();
  host::write_all(STDOUT_FILENO, text);
}

}  // namespace vlm
