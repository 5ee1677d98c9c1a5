// Terminal modes for the connection kinds that sit on a terminal device (a pseudo-terminal on
// standard input/output, a serial line): raw 8N1 at the speed that is set, the mode found put back
// at the end, and the line dropped by speed B0 where the device has no modem lines.
#pragma once

#include <termios.h>

#include <optional>

namespace platform {

struct TtyMode {
  int fd = -1;
  bool active = false;   // original holds the mode found and raw is in force
  bool lowered = false;  // the line is held down with speed B0
  termios original{};
  termios raw{};
};

// Puts fd in raw mode: 8 data bits, no parity, one stop bit, no echo, no signals, no translation
// either way, reads of single bytes (VMIN 1, VTIME 0, which a non-blocking read turns into EAGAIN
// when nothing is there). The speed is kept. With flowControl (serial lines) CTS/RTS and XON/XOFF
// are set as given (0 none, 1 XON/XOFF, 2 CTS/RTS, 3 both) and CLOCAL is set, so that the tty layer
// never hangs the line up by itself: the connection watches CD. Without it (a pseudo-terminal) the
// flow control of a raw terminal applies: no XON/XOFF, CTS/RTS as found. HUPCL stays as found.
// False when fd is not a terminal or refuses the mode.
bool TtyEnterRaw(TtyMode& mode, int fd, std::optional<int> flowControl);

// The mode found, back (at once: waiting for output to drain could wait for ever on a stuck line).
void TtyRestore(TtyMode& mode);

// Drops the line by setting speed B0; TtyRaiseLine puts the raw mode with its speed back.
bool TtyLowerLine(TtyMode& mode);
void TtyRaiseLine(TtyMode& mode);

// True when both descriptors are the same terminal device.
bool SameTerminal(int a, int b);

}  // namespace platform
