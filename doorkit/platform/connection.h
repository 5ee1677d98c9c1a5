// The caller's connection: bytes out, bytes in, carrier, DTR. One interface, one implementation per
// kind (none, standard input/output, telnet or raw socket, serial device), chosen once at start-up.
// A connection knows bytes, not screens.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/caller_charset.h"
#include "doorkit/platform/outcome.h"

namespace platform {

class Connection {
 public:
  virtual ~Connection() = default;

  // Queues bytes for the caller. Output is buffered and written in large pieces; a byte that cannot
  // be sent (the caller is gone) is dropped without an error.
  virtual void Send(std::string_view bytes) = 0;
  // Writes out everything queued (waits while the peer is slow, never for ever when it is gone).
  virtual void Flush() = 0;

  // True when at least one received byte is waiting; never blocks.
  virtual bool InputWaiting() = 0;
  // The next received byte (0-255), or -1 when none is waiting; never blocks.
  virtual int ReadByte() = 0;
  // Discards every received byte waiting now.
  virtual void FlushInput() = 0;

  // True once the caller is gone: end of file, hang-up, a reset, a broken pipe, output that could
  // not be written for the give-up time, CD low. Bytes that arrived before an end of file are still
  // handed out first: the carrier counts as lost once they have been read. False after Close.
  virtual bool CarrierLost() = 0;
  // DTR low drops the line where the kind can: a serial device lowers DTR, a socket is shut down,
  // a pipe can do nothing. DTR high raises DTR again on a serial device; elsewhere it does nothing.
  virtual void SetDtr(bool high) = 0;
  // Flushes and releases the connection. Further calls do nothing.
  virtual void Close() = 0;

  // The descriptor to wait on for input, or -1 when there is none or nothing more can arrive on it
  // (after an end of file, a hang-up or Close). Received bytes may already wait in the connection's
  // own buffer, where poll() cannot see them: ask InputHeld() before sleeping on the descriptor.
  virtual int InputDescriptor() const = 0;
  // Reads what the input descriptor holds into the connection's buffer, without blocking: the wait
  // calls it when it found the descriptor ready.
  virtual void TakeArrived() {}
  // True when received bytes wait in the connection's own buffer, where poll() cannot see them (a
  // wait does not sleep over them); never reads.
  virtual bool InputHeld() const { return false; }
  // True for the kind that stands in for the BBS's own driver (standard input/output).
  virtual bool IsBbsDriver() const { return false; }

  // How often the carrier must be looked at while nothing arrives, in milliseconds; 0 when a lost
  // carrier shows on the input descriptor by itself (an end of file, a hang-up).
  virtual int CarrierCheckMs() const { return 0; }

  // The caller's character set (Cp437 for a connection that knows none). A layer still waiting for
  // the probe's answers (WithCharsetProbe) waits up to waitMs more for them and says Auto when
  // they have not come by then; once the probe's own time is over, or less than spareMs of it is
  // left, it is code page 437.
  virtual CallerCharset SettleCharset(int /*waitMs*/, int /*spareMs*/ = 0) { return CallerCharset::Cp437; }
};

enum class ConnectionKind {
  None,          // local session: nothing is sent, nothing arrives
  Stdio,         // the caller on standard input and output (socket, pipe or pseudo-terminal)
  Socket,        // an open socket descriptor handed over by the BBS
  SerialDevice,  // a serial device opened by path
  SerialHandle,  // a serial device already opened by the BBS (its descriptor)
};

struct ConnectionChoice {
  ConnectionKind kind = ConnectionKind::Stdio;
  int descriptor = -1;   // Socket, SerialHandle
  std::string device;    // SerialDevice
  bool telnet = true;    // Socket: speak telnet on it
  int flowControl = 0;   // serial: 0 none, 1 XON/XOFF, 2 CTS/RTS, 3 both
  int giveUpMs = 30000;  // Flush drops the output and the carrier after this long without progress
  CallerCharset charset = CallerCharset::Auto;  // DOORKIT_CHARSET
};

// The kit's settings of the connection, as the environment gives them ("" when unset).
struct ConnectionSettings {
  std::string connection;  // DOORKIT_CONNECTION
  std::string serial;      // DOORKIT_SERIAL
  std::string telnet;      // DOORKIT_TELNET
  std::string charset;     // DOORKIT_CHARSET
};

// The settings of this process's environment.
ConnectionSettings ReadConnectionSettings();

// What the drop file said about the connection, when it said anything (DOOR32.SYS), and how the
// session came to be.
struct ConnectionHint {
  bool fromDoor32 = false;
  int commType = 0;  // 0 local/standard input and output, 1 serial, 2 telnet
  int handle = -1;   // socket or device descriptor
  // The drop file named no port (port 0). A BBS on Linux that says so has the caller on standard
  // input/output, the terminal it gave the door: that terminal is the caller's, never the sysop's.
  bool noPort = false;
  // The sysop started the session at the console (no drop file): a session without a port is then
  // the sysop's own, on the door's terminal.
  bool byHand = false;
};

// The connection for a remote session, in this order: the DOORKIT_CONNECTION setting ("stdio",
// "socket:N", "serial:/dev/ttyS0", "local"; the words in any letter case; a value of none of these
// forms is ignored); a DOOR32.SYS socket (comm type 2, handle 0 or more) or serial handle (comm
// type 1, handle 0 or more), while any other DOOR32.SYS (comm type 0, handle -1) means standard
// input and output; a drop file without a port (hint.noPort) means standard input and output; a
// serial device named by DOORKIT_SERIAL; otherwise standard input and output.
// DOORKIT_TELNET=0 (or "no", "off", "false") turns telnet off on a socket. A setting of "local"
// gives ConnectionKind::None. flowControl is passed on to the serial kinds. DOORKIT_CHARSET gives
// the caller's character set ("cp437", "utf-8", "auto"); unset or of none of these forms, auto.
ConnectionChoice ChooseConnection(const ConnectionHint& hint, int flowControl,
                                  const ConnectionSettings& settings);
// The same with the settings of this process's environment.
ConnectionChoice ChooseConnection(const ConnectionHint& hint, int flowControl);
// True when DOORKIT_CONNECTION names a connection (of a form ChooseConnection takes).
bool ConnectionNamed(const ConnectionSettings& settings);

// Opens the chosen connection; on failure the result says why. Opening any kind sets SIGPIPE to be ignored: a
// caller who is gone never kills the door. A descriptor handed over (standard input/output, a socket, a
// serial handle) is left open at Close, with its file flags and terminal mode as they were found; a device
// opened by path is closed. A connection opened, or why it could not be.
using ConnectionResult = Result<std::unique_ptr<Connection>>;
ConnectionResult OpenConnection(const ConnectionChoice& choice);

inline constexpr int kCharsetProbeMs = 1000;  // how long a terminal has to answer the probe

// raw in the caller's character set: output translated from code page 437 (AVATAR arguments
// kept as they are when avatar is set), input translated back (Utf8); Cp437 (and Auto) pass the
// bytes unchanged. Either way a received CR NUL or CR LF is one CR, and keys come in either set
// (caller_charset.h). typedAhead is received input that comes before anything raw still holds.
// explicitColours (ANSI output) gives a UTF-8 caller the PC's colours outright, and the terminal's
// own back at Close.
std::unique_ptr<Connection> WithCallerCharset(std::unique_ptr<Connection> raw, CallerCharset charset,
                                              bool avatar, std::string typedAhead = {},
                                              bool explicitColours = false);

// raw with the caller's character set still to be found. The probe and its erase go out at once;
// the answers are read as the program goes on, and until they have come (or timeoutMs of clock's
// time has passed: code page 437) the program's output is held and no key is handed out. So the
// probe's wait can run inside a pause the program makes anyway (SettleCharset); Close settles it
// with what has come. The bytes the caller typed meanwhile are keys after the answers.
std::unique_ptr<Connection> WithCharsetProbe(std::unique_ptr<Connection> raw, BiosClock& clock,
                                             bool explicitColours, int timeoutMs = kCharsetProbeMs);

}  // namespace platform
