#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/wait.h"

namespace platform {
namespace {

// The terminal settings to put back; kept where a signal handler can reach them.
int gSavedFd = -1;
struct termios gSavedMode;

// DECSCUSR 0: the cursor shape the terminal's user chose. It is put back only when
// the program has changed the shape, so a terminal that never saw a cursor
// sequence gets none at exit either.
constexpr char kDefaultCursor[] = "\x1b[0 q";
volatile sig_atomic_t gCursorShapeChanged = 0;

void WriteDefaultCursor(bool wait) {
  if (!gCursorShapeChanged) return;
  gCursorShapeChanged = 0;
  if (!wait) {
    const int flags = fcntl(gSavedFd, F_GETFL);
    if (flags < 0 || fcntl(gSavedFd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  }
  if (write(gSavedFd, kDefaultCursor, sizeof kDefaultCursor - 1) < 0) {}
}

void RestoreSavedMode() {
  if (gSavedFd >= 0) {
    std::fflush(stdout);  // what the program wrote comes before the terminal is put back
    tcsetattr(gSavedFd, TCSAFLUSH, &gSavedMode);
    WriteDefaultCursor(true);
  }
}

// From a signal handler nothing may wait: TCSAFLUSH waits until the terminal has
// taken all output, which a stalled line or a terminal nobody reads never does,
// and the program would hang in its handler instead of ending. The settings
// change at once, keys typed ahead are dropped, and the cursor sequence is only
// written if the terminal takes it without waiting (the descriptor is the
// program's own opening of /dev/tty, so O_NONBLOCK touches nobody else).
void RestoreSavedModeNow() {
  if (gSavedFd < 0) return;
  tcflush(gSavedFd, TCIFLUSH);
  tcsetattr(gSavedFd, TCSANOW, &gSavedMode);
  WriteDefaultCursor(false);
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  RestoreSavedModeNow();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered, with the default action, once the handler returns
  errno = savedErrno;
}

// Every signal whose default action ends the program: those a user, a session
// or the system sends to end it, the resource limits, and the crash signals.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                  SIGPROF, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,
                                  SIGSYS,  SIGTRAP};

void InstallRestoreHandlers() {
  std::atexit(RestoreSavedMode);
  for (int sig : kEndingSignals) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

void WriteScreen(const char* text) {
  std::fputs(text, stdout);
}

// Which terminals get screen control sequences. No terminal database is read:
// the console writes only a few ANSI/xterm sequences (cursor column, cursor up
// and down, clear to end of line, delete line, clear screen, cursor shape), and
// the families below take them all. Any other name, TERM unset or empty, "dumb"
// (an editor's shell buffer, a serial console set up with nothing better) and
// "unknown" count as a terminal that may show them as garbage, so it gets plain
// text: the line editor redraws with Backspace and reprinted characters. A name
// matches a family when it is the family's name or begins with it followed by
// '-' or '.' (xterm-256color, screen.xterm-256color, rxvt-unicode).
bool TermTakesAnsi(const char* term) {
  static constexpr std::string_view kAnsiFamilies[] = {
      "xterm", "screen", "tmux",   "rxvt",  "linux",   "vt220",  "vt320",    "vt420",  "vt520",
      "ansi",  "konsole", "gnome", "vte",   "putty",   "cygwin", "mintty",   "kitty",  "alacritty",
      "foot",  "st",      "wezterm", "contour", "ms-terminal", "iterm2", "eterm"};
  if (term == nullptr) return false;
  const std::string_view name(term);
  return std::any_of(std::begin(kAnsiFamilies), std::end(kAnsiFamilies), [&](std::string_view family) {
    return name.starts_with(family) &&
           (name.size() == family.size() || name[family.size()] == '-' || name[family.size()] == '.');
  });
}

// The extended key an escape sequence names, by its final byte and first number.
Key KeyOfSequence(int final, int number) {
  switch (final) {
    case 'A': return Key{KeyName::Up, 0};
    case 'B': return Key{KeyName::Down, 0};
    case 'C': return Key{KeyName::Right, 0};
    case 'D': return Key{KeyName::Left, 0};
    case 'H': return Key{KeyName::Home, 0};
    case 'F': return Key{KeyName::End, 0};
    case '~':
      switch (number) {
        case 1: case 7: return Key{KeyName::Home, 0};
        case 4: case 8: return Key{KeyName::End, 0};
        case 2: return Key{KeyName::Insert, 0};
        case 3: return Key{KeyName::Delete, 0};
        case 5: return Key{KeyName::PageUp, 0};
        case 6: return Key{KeyName::PageDown, 0};
      }
  }
  return Key{KeyName::OtherExtended, 0};
}

}  // namespace

void Terminal::Open() {
  InputIsKeyboard_ = isatty(STDIN_FILENO);
  ScreenIsTerminal_ = isatty(STDOUT_FILENO) && TermTakesAnsi(std::getenv("TERM"));
  // A write to a closed pipe is an output error the console reports, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  if (Scripted_) return;
  KeyFd_ = Descriptor::Open("/dev/tty", O_RDWR | O_NOCTTY);
  if (!KeyFd_) {
    InputIsKeyboard_ = false;
    return;
  }
  if (tcgetattr(KeyFd_.Get(), &gSavedMode) != 0) {
    KeyFd_.Close();
    InputIsKeyboard_ = false;
    return;
  }
  gSavedFd = KeyFd_.Get();
  // Lines come from a pipe or a file while the keyboard is there: standard input is
  // read a byte at a time, so that a read waiting for a script that stalls is a
  // wait on its descriptor, which the keyboard's Ctrl-Y can end (ReadInputByte);
  // with a buffer, bytes already read ahead would hide from that wait.
  if (!InputIsKeyboard_) std::setvbuf(stdin, nullptr, _IONBF, 0);
  InstallRestoreHandlers();
  Resume();
}

void Terminal::Resume() {
  if (!KeyFd_) return;
  struct termios raw = gSavedMode;
  // Keys one at a time and unechoed; Ctrl-C, Ctrl-Y and Enter arrive as characters.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The output written so far goes out first; keys typed meanwhile stay queued.
  // They were typed for the console: while a shell line's child ended, or while
  // the program started. Dropping them would lose a command line, or a Ctrl-C
  // meant for the command that line starts, and hand the next key to the wrong
  // reader.
  tcsetattr(KeyFd_.Get(), TCSADRAIN, &raw);
  if (ShapeBeforeSuspend_) SetCursorShape(*ShapeBeforeSuspend_);
  ShapeBeforeSuspend_.reset();
}

void Terminal::Restore() { RestoreSavedMode(); }

// The program's normal end comes here by returning from main; the signal handlers
// and the exit handler Open installed cover the other ends. Once this descriptor
// is closed they have nothing to put back.
Terminal::~Terminal() {
  if (!KeyFd_) return;
  Restore();
  if (gSavedFd == KeyFd_.Get()) gSavedFd = -1;
}

void Terminal::Suspend() {
  if (gCursorShapeChanged) {
    ShapeBeforeSuspend_ = Shape_;
    WriteScreen(kDefaultCursor);
    gCursorShapeChanged = 0;
  }
  std::fflush(stdout);
  if (KeyFd_) tcsetattr(KeyFd_.Get(), TCSADRAIN, &gSavedMode);
}

int Terminal::ReadByte(int timeoutMs) {
  if (!TypedAhead_.empty()) {
    int b = TypedAhead_.front();
    TypedAhead_.pop_front();
    return b;
  }
  if (!KeyFd_) return -1;
  if (timeoutMs >= 0) {
    struct pollfd p {KeyFd_.Get(), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
  }
  unsigned char byte;
  for (;;) {
    ssize_t n = read(KeyFd_.Get(), &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// After Esc: the rest of a CSI or SS3 sequence, or Esc alone when nothing follows
// quickly (a person cannot type the next byte within 30 ms, a terminal always does).
// A sequence is read to its final byte whatever its parameters hold. Only the first
// number counts (those after a ';' are modifiers, so Ctrl-Del is Del); a number of
// more than four digits names no key, and neither does a sequence longer than any
// key sends: both are dropped whole, and the number is never computed beyond four
// digits, however many come.
Key Terminal::DecodeEscape() {
  constexpr int kLargestKeyNumber = 9999;
  constexpr int kLongestSequence = 256;
  int b = ReadByte(30);
  if (b < 0) return Key{KeyName::Char, 27};
  if (b != '[' && b != 'O') {
    TypedAhead_.push_front(static_cast<uint8_t>(b));
    return Key{KeyName::Char, 27};
  }
  int number = 0;
  bool inFirstNumber = true, numberFits = true;
  for (int length = 0; length < kLongestSequence; ++length) {
    const int next = ReadByte(30);
    if (next < 0) break;
    if (next < 0x20 || next > 0x7e) {
      // Not part of a sequence: the sequence was cut short, the byte is a key of its own.
      TypedAhead_.push_front(static_cast<uint8_t>(next));
      break;
    }
    if (next >= 0x40) return numberFits ? KeyOfSequence(next, number) : Key{KeyName::OtherExtended, 0};
    if (next == ';') inFirstNumber = false;
    if (!inFirstNumber || next < '0' || next > '9') continue;
    if (number > kLargestKeyNumber / 10) {
      numberFits = false;
    } else {
      number = number * 10 + (next - '0');
    }
  }
  return Key{KeyName::OtherExtended, 0};
}

void Terminal::ScriptKey(Key key, uint32_t everyPolls) { Scripted_ = ScriptedKey{key, everyPolls, 0}; }

std::optional<Key> Terminal::ReadKey() {
  FlushScreenBeforeWaiting();
  if (Scripted_) {
    if (!ScriptedKeyDue()) return std::nullopt;
    Scripted_->Polls = 0;
    return Scripted_->Key;
  }
  int b = ReadByte(-1);
  if (b < 0) return std::nullopt;
  if (b == 27) return DecodeEscape();
  if (b == 127) b = 8;  // the Backspace key of most terminals sends DEL
  if (b == 10) b = 13;
  return Key{KeyName::Char, static_cast<uint8_t>(b)};
}

bool Terminal::KeyWaiting() {
  if (Scripted_) {
    if (!ScriptedKeyDue()) ++Scripted_->Polls;
    return ScriptedKeyDue();
  }
  if (!TypedAhead_.empty()) return true;
  if (!KeyFd_) return false;
  struct pollfd p {KeyFd_.Get(), POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void Terminal::DropTypedAheadAbortKeys() {
  // Bounded: a keyboard that keeps sending cannot hold the program here.
  constexpr size_t kTypedAheadLimit = 4096;
  while (KeyFd_ && TypedAhead_.size() < kTypedAheadLimit) {
    struct pollfd p {KeyFd_.Get(), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    uint8_t bytes[256];
    const ssize_t count = read(KeyFd_.Get(), bytes, sizeof bytes);
    if (count <= 0) break;
    TypedAhead_.insert(TypedAhead_.end(), bytes, bytes + count);
  }
  // Only up to the first line end: a Ctrl-Y typed after a line typed ahead came
  // after that line's command was typed, and is there to stop it.
  const auto lineEnd = std::find_if(TypedAhead_.begin(), TypedAhead_.end(), [](uint8_t byte) {
    return byte == '\r' || byte == '\n';
  });
  TypedAhead_.erase(std::remove(TypedAhead_.begin(), lineEnd, kCtrlY), lineEnd);
}

int Terminal::Width() const {
  struct winsize size {};
  if (KeyFd_ && ioctl(KeyFd_.Get(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void Terminal::MoveToColumn(int column) {
  if (!ScreenIsTerminal_) return;
  std::fprintf(stdout, "\x1b[%dG", column);
}
void Terminal::ClearToEndOfLine() {
  if (ScreenIsTerminal_) WriteScreen("\x1b[K");
}
void Terminal::CursorUpAndDeleteLine() {
  if (ScreenIsTerminal_) WriteScreen("\x1b[A\x1b[M");
}
void Terminal::ClearScreen() {
  if (ScreenIsTerminal_) WriteScreen("\x1b[2J\x1b[H");
}
void Terminal::SetCursorShape(CursorShape shape) {
  // DECSCUSR: steady block for insert mode, steady underline for overwrite mode.
  if (!ScreenIsTerminal_) return;
  WriteScreen(shape == CursorShape::Block ? "\x1b[2 q" : "\x1b[4 q");
  Shape_ = shape;
  gCursorShapeChanged = 1;
}
void Terminal::Beep() {
  if (ScreenIsTerminal_) WriteScreen("\a");
}

}  // namespace platform
