// The byte stream under every connection kind that has descriptors: an output queue written in
// large pieces, an input buffer filled by non-blocking reads, and the carrier as the descriptors
// report it. The kinds (standard input/output, socket, serial) add their own opening, closing and
// line control around one ConnectionStream.
//
// Sockets are read and written with MSG_DONTWAIT (and MSG_NOSIGNAL), so their file flags are never
// touched; any other descriptor is made non-blocking by its kind while the connection holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/platform/connection.h"
#include "doorkit/platform/telnet_filter.h"

namespace platform {

// Send flushes by itself once this much is queued.
inline constexpr std::size_t kStreamAutoFlush = 8192;
// Reading stops while this much received input is waiting unread; the rest stays in the kernel.
inline constexpr std::size_t kStreamMaxInput = 65536;
// FlushInput discards at most this much from the descriptor, so a flood cannot hold it for ever.
inline constexpr std::size_t kStreamMaxDiscard = 1 << 20;

struct ConnectionStream {
  int inFd = -1;
  int outFd = -1;
  bool inIsSocket = false;
  bool outIsSocket = false;
  int giveUpMs = 30000;
  std::optional<TelnetFilter> telnet;  // set when the stream speaks telnet

  std::string output;  // queued, in wire form
  std::string input;   // received data (after the telnet filter), from inputPos on
  std::size_t inputPos = 0;
  bool inputEnded = false;  // end of file, hang-up or a read error: nothing more will arrive
  bool outputGone = false;  // the peer cannot be written to any more; output is dropped
  bool closed = false;
  // Reads only when they can bring something (Connection::InputSeen): on once the wait has told
  // the stream anything. quietUntil is the steady-clock millisecond before which the descriptor
  // counts as empty (the wait found it so); drained, that a read emptied it, so that it is not
  // read again before the output queued since has gone out. A read that came back short starts
  // the quiet moment at the next look (quietFromNextLook): its clock reading is not taken between
  // a key and its echo.
  bool quietReads = false;
  int64_t quietUntil = 0;
  bool drained = false;
  bool quietFromNextLook = false;
  // Bytes sent ahead of the program's own Send of them (Connection::ReadEchoingAhead).
  std::string sentAhead;
  // The socket was found blocking: a wait may sleep in one read of it (Connection::ReadBlocking).
  // Its file flags are the BBS's and are never changed.
  bool inBlocks = false;
  // TCP_NODELAY as found on each socket (-1: not a TCP socket, nothing to put back at the close).
  int noDelayIn = -1;
  int noDelayOut = -1;
};

// A stream on the two descriptors (the same one twice for a socket or a serial line). A TCP socket
// gets TCP_NODELAY until the close: the door writes a screen or an echo in one piece, and an echo
// held back for the caller's delayed acknowledgement would be late by tens of milliseconds.
void StreamInit(ConnectionStream& s, int inFd, int outFd, int giveUpMs);
// Turns the telnet filter on and queues the door's opening offers.
void StreamStartTelnet(ConnectionStream& s);

// Queues data for the caller (doubling 0xFF under telnet); flushes once the queue is large.
void StreamSend(ConnectionStream& s, std::string_view bytes);
// Queues bytes already in wire form.
void StreamSendRaw(ConnectionStream& s, std::string_view wire);
// Writes the whole queue, waiting in poll() while the peer is slow. Gives up (drops the queue and
// marks the peer gone) on EPIPE, ECONNRESET, EIO, POLLERR/POLLHUP, or after giveUpMs without a
// single byte written.
void StreamFlush(ConnectionStream& s);

// Reads what the input descriptor holds now, without blocking.
void StreamFill(ConnectionStream& s);
bool StreamInputWaiting(ConnectionStream& s);
int StreamReadByte(ConnectionStream& s);
// One read of what the descriptor holds, echoing it ahead when it is all keys of ahead
// (Connection::ReadEchoingAhead); the count of keys echoed.
int StreamReadEchoingAhead(ConnectionStream& s, const EchoAhead& ahead);
// Whether a wait may sleep in one read of the input descriptor (Connection::CanBlockOnInput).
bool StreamCanBlock(const ConnectionStream& s);
// That read (Connection::ReadBlocking).
int StreamReadBlocking(ConnectionStream& s, SideWatch& watch, const EchoAhead* ahead);
// The wait's news of the input descriptor (Connection::InputSeen).
void StreamInputSeen(ConnectionStream& s, bool ready);
// Empties the buffer and discards what the descriptor holds now (negotiations are still answered).
void StreamFlushInput(ConnectionStream& s);
// True when the peer is gone: output failed, or the input ended and every byte before the end has
// been read.
bool StreamLost(ConnectionStream& s);
// The descriptor to wait on, or -1 when nothing more can arrive.
int StreamWaitDescriptor(const ConnectionStream& s);

// Flushes and marks the stream closed; every call afterwards does nothing.
void StreamClose(ConnectionStream& s);

// Ignores SIGPIPE for the whole process (idempotent).
void IgnoreSigpipe();
// True when fd is an open descriptor.
bool DescriptorOpen(int fd);
// True when fd is a socket.
bool DescriptorIsSocket(int fd);

// A descriptor's file status flags, saved so that O_NONBLOCK can be set now and undone at the end.
// Two descriptors may share one open file (standard input and output on one socket or terminal):
// save both before changing either.
struct SavedFlags {
  int fd = -1;
  int flags = -1;  // -1: nothing saved
};
SavedFlags SaveFlags(int fd);
void MakeNonBlocking(int fd);
void RestoreFlags(SavedFlags& saved);

// The connection operations that every kind with descriptors answers from its stream alone; a
// kind adds its opening, line control and closing.
class StreamConnection : public Connection {
 public:
  void Send(std::string_view bytes) override { StreamSend(stream_, bytes); }
  void Flush() override { StreamFlush(stream_); }
  bool InputWaiting() override { return StreamInputWaiting(stream_); }
  int ReadByte() override { return StreamReadByte(stream_); }
  void FlushInput() override { StreamFlushInput(stream_); }
  bool CarrierLost() override { return StreamLost(stream_); }
  int InputDescriptor() const override { return StreamWaitDescriptor(stream_); }
  [[gnu::hot]] void InputSeen(bool ready) override { StreamInputSeen(stream_, ready); }
  [[gnu::hot]] int ReadEchoingAhead(const EchoAhead& ahead) override {
    return StreamReadEchoingAhead(stream_, ahead);
  }
  bool EchoOwed() const override { return !stream_.sentAhead.empty(); }
  bool CanBlockOnInput() override { return StreamCanBlock(stream_); }
  [[gnu::hot]] int ReadBlocking(SideWatch& watch, const EchoAhead* ahead) override {
    return StreamReadBlocking(stream_, watch, ahead);
  }

 protected:
  ConnectionStream stream_;
};

}  // namespace platform
