// The keyboard and the screen: the controlling terminal in raw mode, keys decoded
// from xterm/ANSI escape sequences, and the few screen controls the console uses.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/descriptor.h"

namespace platform {

// A key as the console sees it: a character code (Enter 13, Backspace 8, Esc 27,
// Ctrl-C 3, Ctrl-Y 25, printable characters), or one of the extended keys.
enum class KeyName : uint8_t {
  Char, Up, Down, Left, Right, Home, End, Insert, Delete, PageUp, PageDown, OtherExtended
};
// The control keys the console stops at: Ctrl-C a listing, Ctrl-Y a loop or a wait.
inline constexpr uint8_t kCtrlC = 3;
inline constexpr uint8_t kCtrlY = 25;

struct Key {
  KeyName Name = KeyName::Char;
  uint8_t Code = 0;
  bool Is(uint8_t c) const { return Name == KeyName::Char && Code == c; }
};

enum class CursorShape { Underline, Block };

class Terminal {
 public:
  Terminal() = default;
  // A terminal this object opened is put back as the user had it, and closed.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Opens the controlling terminal (if there is one) and puts it in raw mode for
  // the rest of the run. Raw mode is undone at exit and on every signal that
  // ends the program (SIGTERM, SIGHUP, a crash signal, ...), even while the
  // terminal takes no output.
  void Open();
  void Restore();
  // Around a child program: the terminal as the user's shell had it (cooked, its
  // signal keys working, the cursor shape its default), then raw again.
  void Suspend();
  void Resume();

  bool HasKeyboard() const { return KeyFd_.IsOpen(); }
  // Whether lines typed at the prompt come from the keyboard (standard input is a terminal).
  bool InputIsKeyboard() const { return InputIsKeyboard_; }
  // Whether screen control sequences may be written: standard output is a terminal
  // that takes ANSI/xterm sequences (see TermTakesAnsi in terminal.cpp). Without
  // them the line editor redraws with plain characters and progress rows are
  // written one below the other.
  bool ScreenIsTerminal() const { return ScreenIsTerminal_; }

  // Blocks until a key is pressed. No keyboard, or the terminal went away: nullopt.
  std::optional<Key> ReadKey();
  // True when a key is waiting; never blocks.
  bool KeyWaiting();
  // Drops the Ctrl-Y keys typed and not yet read, up to the first line end typed
  // ahead: one pressed while the last command waited was meant for that command,
  // and a command that did not look for it has had it all the same. One typed
  // after a line typed ahead is for the command of that line, and stays, as do
  // the other keys, in their order.
  void DropTypedAheadAbortKeys();

  // For tests that run the console in their own process: a keyboard played by the
  // test. Called before Open, it keeps Open away from the controlling terminal;
  // then `key` is waiting each time KeyWaiting has been asked `everyPolls` times
  // since the key was last read, so a loop that polls for Ctrl-Y between commands
  // ends after a known number of them. ReadKey returns the key when it is waiting
  // and otherwise finds no keyboard, as without a terminal.
  void ScriptKey(Key key, uint32_t everyPolls);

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
  Descriptor KeyFd_;  // the controlling terminal, for keys and its mode
  bool InputIsKeyboard_ = false;
  bool ScreenIsTerminal_ = false;
  std::deque<uint8_t> TypedAhead_;  // bytes read from the keyboard, not yet taken as keys
  struct ScriptedKey {
    platform::Key Key;
    uint32_t EveryPolls = 0;
    uint32_t Polls = 0;
  };
  std::optional<ScriptedKey> Scripted_;
  CursorShape Shape_ = CursorShape::Underline;     // the shape last set
  std::optional<CursorShape> ShapeBeforeSuspend_;  // set again after a child program
  bool ScriptedKeyDue() const { return Scripted_ && Scripted_->Polls >= Scripted_->EveryPolls; }
  int ReadByte(int timeoutMs);
  Key DecodeEscape();
};

}  // namespace platform
