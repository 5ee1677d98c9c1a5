// A serial line driven directly through termios: a device opened by path or a descriptor the BBS
// opened (DOOR32.SYS comm type 1). CD is the carrier, DTR drops the line.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "doorkit/platform/connection_kinds.h"
#include "doorkit/platform/connection_stream.h"
#include "doorkit/platform/connection_tty.h"

namespace platform {
namespace {

constexpr int kSerialCarrierCheckMs = 250;

class SerialConnection final : public StreamConnection {
 public:
  SerialConnection(int fd, bool owned, int flowControl, int giveUpMs) : owned_(owned) {
    StreamInit(stream_, fd, fd, giveUpMs);
    flags_ = SaveFlags(fd);
    MakeNonBlocking(fd);
    TtyEnterRaw(tty_, fd, flowControl);
    // A device without modem lines (a pseudo-terminal, some USB adapters) tells nothing about the
    // carrier: it counts as present, and only an end of file or an error ends the call.
    int bits = 0;
    modemLines_ = ioctl(fd, TIOCMGET, &bits) == 0;
  }
  ~SerialConnection() override { SerialConnection::Close(); }

  bool CarrierLost() override {
    if (stream_.closed) return false;
    if (StreamLost(stream_)) return true;
    int bits = 0;
    return modemLines_ && ioctl(stream_.inFd, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD) == 0;
  }

  // CD low shows nowhere on the descriptor (the line is CLOCAL): it has to be asked for.
  int CarrierCheckMs() const override { return modemLines_ ? kSerialCarrierCheckMs : 0; }

  void SetDtr(bool high) override {
    if (stream_.closed) return;
    if (!high) StreamFlush(stream_);
    int dtr = TIOCM_DTR;
    if (ioctl(stream_.inFd, high ? TIOCMBIS : TIOCMBIC, &dtr) == 0) return;
    if (high) {
      TtyRaiseLine(tty_);
    } else {
      TtyLowerLine(tty_);
    }
  }

  void Close() override {
    if (stream_.closed) return;
    StreamClose(stream_);
    TtyRestore(tty_);
    RestoreFlags(flags_);
    if (owned_) close(stream_.inFd);
  }

 private:
  SavedFlags flags_;
  TtyMode tty_;
  bool owned_ = false;
  bool modemLines_ = false;
};

}  // namespace

ConnectionResult OpenSerialDevice(const std::string& path, int flowControl, int giveUpMs) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Failure{"cannot open " + path + ": " + std::strerror(errno)};
  }
  IgnoreSigpipe();
  return std::unique_ptr<Connection>(std::make_unique<SerialConnection>(fd, true, flowControl, giveUpMs));
}

ConnectionResult OpenSerialHandle(int fd, int flowControl, int giveUpMs) {
  if (!DescriptorOpen(fd)) {
    return Failure{"serial descriptor " + std::to_string(fd) + " is not open"};
  }
  IgnoreSigpipe();
  return std::unique_ptr<Connection>(std::make_unique<SerialConnection>(fd, false, flowControl, giveUpMs));
}

}  // namespace platform
