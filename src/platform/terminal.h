// The keyboard and the screen: the controlling terminal in raw mode, keys decoded
// from xterm/ANSI escape sequences, and the few screen controls the console uses.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A key as the console sees it: a character code (Enter 13, Backspace 8, Esc 27,
// Ctrl-C 3, Ctrl-Y 25, printable characters), or one of the extended keys.
enum class KeyName : uint8_t {
  Char, Up, Down, Left, Right, Home, End, Insert, Delete, PageUp, PageDown, OtherExtended
};
struct Key {
  KeyName name = KeyName::Char;
  uint8_t code = 0;
  bool Is(uint8_t c) const { return name == KeyName::Char && code == c; }
};

enum class CursorShape { Underline, Block };

class Terminal {
 public:
  // Opens the controlling terminal (if there is one) and puts it in raw mode for
  // the rest of the run. Raw mode is undone at exit, on SIGTERM/SIGHUP and on a
  // crash signal.
  void Open();
  void Restore();
  // Around a child program: the terminal as the user's shell had it, then raw again.
  void Suspend();
  void Resume();

  bool HasKeyboard() const { return keyFd_ >= 0; }
  // Whether lines typed at the prompt come from the keyboard (standard input is a terminal).
  bool InputIsKeyboard() const { return inputIsKeyboard_; }
  // Whether screen control sequences may be written (standard output is a terminal).
  bool ScreenIsTerminal() const { return screenIsTerminal_; }

  // Blocks until a key is pressed. No keyboard, or the terminal went away: nullopt.
  std::optional<Key> ReadKey();
  // True when a key is waiting; never blocks.
  bool KeyWaiting();

  // Screen columns of the terminal (80 when unknown).
  int Width() const;

  // Screen controls; they write nothing unless the screen is a terminal.
  void MoveToColumn(int column);      // 1-based
  void ClearToEndOfLine();
  void CursorUpAndDeleteLine();
  void ClearScreen();
  void SetCursorShape(CursorShape shape);
  void Beep();

 private:
  int keyFd_ = -1;
  bool inputIsKeyboard_ = false;
  bool screenIsTerminal_ = false;
  int pending_ = -1;  // a byte read ahead while decoding an escape sequence
  int ReadByte(int timeoutMs);
  Key DecodeEscape();
};

}  // namespace platform
