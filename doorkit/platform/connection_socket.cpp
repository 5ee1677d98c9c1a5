// An open socket handed over by the BBS (DOOR32.SYS comm type 2), telnet on it unless turned off.
#include <sys/socket.h>

#include "doorkit/platform/connection_kinds.h"
#include "doorkit/platform/connection_stream.h"

namespace platform {
namespace {

class SocketConnection final : public StreamConnection {
 public:
  SocketConnection(int fd, bool telnet, int giveUpMs) {
    StreamInit(stream_, fd, fd, giveUpMs);
    flags_ = SaveFlags(fd);
    // A descriptor that is no socket after all (a BBS handing over a terminal) still works.
    if (!stream_.inIsSocket) MakeNonBlocking(fd);
    if (telnet) StreamStartTelnet(stream_);
  }
  ~SocketConnection() override { SocketConnection::Close(); }

  void SetDtr(bool high) override {
    if (high || stream_.closed) return;
    StreamFlush(stream_);
    if (stream_.inIsSocket) shutdown(stream_.inFd, SHUT_RDWR);
    stream_.inputEnded = true;
    stream_.outputGone = true;
  }

  // The descriptor stays open: returning to the BBS keeps the caller's line.
  void Close() override {
    if (stream_.closed) return;
    StreamClose(stream_);
    RestoreFlags(flags_);
  }

 private:
  SavedFlags flags_;
};

}  // namespace

ConnectionResult OpenSocketConnection(int fd, bool telnet, int giveUpMs) {
  if (!DescriptorOpen(fd)) {
    return Failure{"socket descriptor " + std::to_string(fd) + " is not open"};
  }
  IgnoreSigpipe();
  return std::unique_ptr<Connection>(std::make_unique<SocketConnection>(fd, telnet, giveUpMs));
}

}  // namespace platform
