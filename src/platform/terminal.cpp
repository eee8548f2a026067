#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The terminal settings to put back; kept where a signal handler can reach them.
int gSavedFd = -1;
struct termios gSavedMode;

// Underline cursor again, as the shell expects it.
constexpr char kUnderline[] = "\x1b[3 q";

void RestoreSavedMode() {
  if (gSavedFd >= 0) {
    tcsetattr(gSavedFd, TCSAFLUSH, &gSavedMode);
    if (write(gSavedFd, kUnderline, sizeof kUnderline - 1) < 0) {}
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
  const int flags = fcntl(gSavedFd, F_GETFL);
  if (flags >= 0 && fcntl(gSavedFd, F_SETFL, flags | O_NONBLOCK) == 0) {
    if (write(gSavedFd, kUnderline, sizeof kUnderline - 1) < 0) {}
  }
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

}  // namespace

void Terminal::Open() {
  inputIsKeyboard_ = isatty(STDIN_FILENO);
  screenIsTerminal_ = isatty(STDOUT_FILENO);
  // A write to a closed pipe is an output error the console reports, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  if (scripted_) return;
  keyFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keyFd_ < 0) {
    inputIsKeyboard_ = false;
    return;
  }
  if (tcgetattr(keyFd_, &gSavedMode) != 0) {
    close(keyFd_);
    keyFd_ = -1;
    inputIsKeyboard_ = false;
    return;
  }
  gSavedFd = keyFd_;
  InstallRestoreHandlers();
  Resume();
}

void Terminal::Resume() {
  if (keyFd_ < 0) return;
  struct termios raw = gSavedMode;
  // Keys one at a time and unechoed; Ctrl-C, Ctrl-Y and Enter arrive as characters.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(keyFd_, TCSAFLUSH, &raw);
}

void Terminal::Restore() { RestoreSavedMode(); }

void Terminal::Suspend() {
  std::fflush(stdout);
  if (keyFd_ >= 0) tcsetattr(keyFd_, TCSADRAIN, &gSavedMode);
}

int Terminal::ReadByte(int timeoutMs) {
  if (pending_ >= 0) {
    int b = pending_;
    pending_ = -1;
    return b;
  }
  if (keyFd_ < 0) return -1;
  if (timeoutMs >= 0) {
    struct pollfd p {keyFd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
  }
  unsigned char byte;
  for (;;) {
    ssize_t n = read(keyFd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// After Esc: the rest of a CSI or SS3 sequence, or Esc alone when nothing follows
// quickly (a person cannot type the next byte within 30 ms, a terminal always does).
Key Terminal::DecodeEscape() {
  int b = ReadByte(30);
  if (b < 0) return Key{KeyName::Char, 27};
  if (b != '[' && b != 'O') {
    pending_ = b;
    return Key{KeyName::Char, 27};
  }
  int number = 0;
  int last;
  for (int i = 0;; ++i) {
    last = ReadByte(30);
    if (last < 0 || i > 16) return Key{KeyName::OtherExtended, 0};
    if (last >= '0' && last <= '9') {
      number = number * 10 + (last - '0');
    } else if (last != ';') {
      break;
    }
  }
  switch (last) {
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

void Terminal::ScriptKey(Key key, uint32_t everyPolls) { scripted_ = ScriptedKey{key, everyPolls, 0}; }

std::optional<Key> Terminal::ReadKey() {
  std::fflush(stdout);
  if (scripted_) {
    if (!ScriptedKeyDue()) return std::nullopt;
    scripted_->polls = 0;
    return scripted_->key;
  }
  int b = ReadByte(-1);
  if (b < 0) return std::nullopt;
  if (b == 27) return DecodeEscape();
  if (b == 127) b = 8;  // the Backspace key of most terminals sends DEL
  if (b == 10) b = 13;
  return Key{KeyName::Char, static_cast<uint8_t>(b)};
}

bool Terminal::KeyWaiting() {
  if (scripted_) {
    if (!ScriptedKeyDue()) ++scripted_->polls;
    return ScriptedKeyDue();
  }
  if (pending_ >= 0) return true;
  if (keyFd_ < 0) return false;
  struct pollfd p {keyFd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int Terminal::Width() const {
  struct winsize size {};
  if (keyFd_ >= 0 && ioctl(keyFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void Terminal::MoveToColumn(int column) {
  if (!screenIsTerminal_) return;
  std::fprintf(stdout, "\x1b[%dG", column);
}
void Terminal::ClearToEndOfLine() {
  if (screenIsTerminal_) WriteScreen("\x1b[K");
}
void Terminal::CursorUpAndDeleteLine() {
  if (screenIsTerminal_) WriteScreen("\x1b[A\x1b[M");
}
void Terminal::ClearScreen() {
  if (screenIsTerminal_) WriteScreen("\x1b[2J\x1b[H");
}
void Terminal::SetCursorShape(CursorShape shape) {
  // DECSCUSR: steady block for insert mode, steady underline for overwrite mode.
  if (screenIsTerminal_) WriteScreen(shape == CursorShape::Block ? "\x1b[2 q" : "\x1b[4 q");
}
void Terminal::Beep() {
  if (screenIsTerminal_) WriteScreen("\a");
}

}  // namespace platform
