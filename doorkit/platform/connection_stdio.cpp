// The caller on standard input and output, as Linux BBSes run native doors: a socket, a pipe pair or
// a pseudo-terminal. This is the BBS's own driver standing in for the serial layer.
#include <sys/socket.h>

#include "doorkit/platform/connection_kinds.h"
#include "doorkit/platform/connection_stream.h"
#include "doorkit/platform/connection_tty.h"

namespace platform {
namespace {

class StdioConnection final : public StreamConnection {
 public:
  StdioConnection(int inFd, int outFd, int giveUpMs) {
    StreamInit(stream_, inFd, outFd, giveUpMs);
    inFlags_ = SaveFlags(inFd);
    outFlags_ = SaveFlags(outFd);
    if (!stream_.inIsSocket) MakeNonBlocking(inFd);
    if (!stream_.outIsSocket) MakeNonBlocking(outFd);
    TtyEnterRaw(inTty_, inFd, std::nullopt);
    if (!SameTerminal(inFd, outFd)) TtyEnterRaw(outTty_, outFd, std::nullopt);
  }
  ~StdioConnection() override { StdioConnection::Close(); }

  void SetDtr(bool high) override {
    if (stream_.closed) return;
    if (high) {
      TtyRaiseLine(inTty_);
      TtyRaiseLine(outTty_);
      return;
    }
    StreamFlush(stream_);
    if (stream_.inIsSocket || stream_.outIsSocket) {
      // The socket is the line: shutting it down is the hang-up the peer sees (EOF), even while
      // the BBS still holds its own descriptor of it.
      if (stream_.inIsSocket) shutdown(stream_.inFd, SHUT_RDWR);
      if (stream_.outIsSocket) shutdown(stream_.outFd, SHUT_RDWR);
      stream_.inputEnded = true;
      stream_.outputGone = true;
      return;
    }
    // A pseudo-terminal: speed B0 is how a terminal is told to hang up. A pipe has no line to drop.
    TtyLowerLine(inTty_);
    TtyLowerLine(outTty_);
  }

  void Close() override {
    if (stream_.closed) return;
    StreamClose(stream_);
    TtyRestore(outTty_);
    TtyRestore(inTty_);
    RestoreFlags(outFlags_);
    RestoreFlags(inFlags_);
  }

  bool IsBbsDriver() const override { return true; }

 private:
  SavedFlags inFlags_, outFlags_;
  TtyMode inTty_, outTty_;
};

}  // namespace

ConnectionResult OpenStdioConnection(int inFd, int outFd, int giveUpMs) {
  if (!DescriptorOpen(inFd) || !DescriptorOpen(outFd)) {
    return Failure{"standard input or output is not open"};
  }
  IgnoreSigpipe();
  return std::unique_ptr<Connection>(std::make_unique<StdioConnection>(inFd, outFd, giveUpMs));
}

}  // namespace platform
