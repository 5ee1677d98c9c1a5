// The sysop's console: the program's own terminal when it is not the caller's connection. It draws
// the video memory (changed cells only, code page 437 glyphs as UTF-8, PC colours as SGR) and turns
// the terminal's key sequences into the platform's keys. Without a terminal the console is headless:
// it draws nothing and has no keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "doorkit/platform/video.h"

namespace platform {

// One key of the local keyboard: one byte for an ordinary key, NUL + scan code for an extended key
// (F1 0;59 ... F10 0;68, Home 0;71, up 0;72, PgUp 0;73, left 0;75, right 0;77, End 0;79, down 0;80,
// PgDn 0;81, Insert 0;82, Delete 0;83). With alt set, the key was typed with Alt held: key is then
// NUL + the key's Alt scan code (Alt+R 0;19, Alt+H 0;35, Alt+J 0;36, Alt+C 0;46, Alt+X 0;45,
// Alt+- 0;130, Alt+= 0;131, the other letters and digits likewise).
struct LocalKey {
  std::string key;
  bool alt = false;
  friend bool operator==(const LocalKey&, const LocalKey&) = default;
};

class Console {
 public:
  virtual ~Console() = default;

  // True when a real terminal is behind the console.
  virtual bool Present() const = 0;
  // Draws what changed in video since the last draw, and places the terminal's cursor.
  virtual void Render(const VideoMemory& video) = 0;
  // Appends the keys decoded so far, without waiting. A lone ESC is given as ESC once a short time
  // has passed without the rest of a sequence.
  virtual void ReadKeys(std::vector<LocalKey>& out) = 0;
  // The descriptor to wait on for keys, or -1.
  virtual int InputDescriptor() const = 0;
  // Milliseconds until a key in hand (a lone ESC, an unfinished sequence) is settled by ReadKeys;
  // -1 when none is in hand.
  virtual int PendingMs() const { return -1; }
  // The terminal back in its normal mode (for a shell) and, after it, raw again with a full redraw.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The terminal put back as it was found. Safe to call more than once.
  virtual void Restore() = 0;
};

// The console of this process. The setting DOORKIT_CONSOLE chooses first: a device path (/dev/tty,
// a virtual console such as /dev/tty8, a pseudo-terminal) puts the console on that terminal, so a
// sysop can watch a node whose caller is on standard input/output; "stdio" puts it on standard
// input/output, the sysop's word that the door's own terminal is the sysop's (never while the
// caller is on it: callerOnStdio makes it headless then); "none" makes it headless; a device that
// cannot be opened as a terminal leaves it headless too. Without the setting the console is on
// standard input/output when both are a terminal and callerOnStdio is false, and headless
// otherwise. While it runs the terminal is raw and on its alternate screen; it is put back
// as it was found at every end: Restore, destruction, exit() and the fatal signals.
std::unique_ptr<Console> OpenConsole(bool callerOnStdio);

// True when DOORKIT_CONSOLE names standard input/output ("stdio", in any letter case).
bool ConsoleSettingNamesStdio();

// A console on the terminal behind inputFd (keys, modes) and outputFd (drawing), which it does not
// close; headless when inputFd is not a terminal.
std::unique_ptr<Console> MakeTerminalConsole(int inputFd, int outputFd);

// A console with no terminal.
std::unique_ptr<Console> MakeHeadlessConsole();

}  // namespace platform
