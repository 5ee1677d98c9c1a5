// The connection kinds on real descriptors: socket pairs, TCP loopback, pipes and pseudo-terminals.
#include "doorkit/platform/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "doorkit/platform/connection_kinds.h"

namespace platform {
namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    Reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::pair<Fd, Fd> SocketPair(int type = SOCK_STREAM) {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, type, 0, sv), 0);
  return {Fd(sv[0]), Fd(sv[1])};
}

std::pair<Fd, Fd> Pipe() {  // {read end, write end}
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  return {Fd(p[0]), Fd(p[1])};
}

// A connected TCP pair on the loopback: {door's end, caller's end}.
std::pair<Fd, Fd> TcpPair() {
  Fd listener(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(listen(listener.get(), 1), 0);
  EXPECT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  Fd caller(socket(AF_INET, SOCK_STREAM, 0));
  EXPECT_EQ(connect(caller.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Fd door(accept(listener.get(), nullptr, nullptr));
  return {std::move(door), std::move(caller)};
}

struct Pty {
  Fd master, slave;
};
Pty OpenPty() {
  int m = -1, s = -1;
  EXPECT_EQ(openpty(&m, &s, nullptr, nullptr, nullptr), 0);
  return {Fd(m), Fd(s)};
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What the peer receives until n bytes have come or the time (ms) passes.
std::string ReadPeer(int fd, std::size_t n, int ms = 2000) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    const ssize_t r = read(fd, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

// What the door reads until n bytes have come or two seconds pass (terminals deliver a moment late).
std::string ReadDoor(Connection& c, std::size_t n) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
    if (!c.InputWaiting()) {
      pollfd p{c.InputDescriptor(), POLLIN, 0};
      poll(&p, 1, 50);
      continue;
    }
    got.push_back(static_cast<char>(c.ReadByte()));
  }
  return got;
}

bool EventuallyLost(Connection& c) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!c.CarrierLost()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{c.InputDescriptor(), POLLIN, 0};
    poll(&p, 1, 20);
  }
  return true;
}

// Every operation, as the kit may call them after the end; none may crash or raise SIGPIPE.
void ExerciseEverything(Connection& c) {
  c.Send("after the end \xFF");
  c.Flush();
  c.InputWaiting();
  c.ReadByte();
  c.FlushInput();
  c.CarrierLost();
  c.SetDtr(false);
  c.SetDtr(true);
  c.Close();
  c.InputDescriptor();
}

// The connection opened, or null with the reason reported.
std::unique_ptr<Connection> Opened(ConnectionResult opened) {
  EXPECT_TRUE(opened.ok()) << opened.reason();
  return opened.ok() ? std::move(*opened) : nullptr;
}

std::unique_ptr<Connection> MustOpen(const ConnectionChoice& choice) {
  return Opened(OpenConnection(choice));
}

ConnectionChoice SocketChoice(int fd, bool telnet, int giveUpMs = 30000) {
  ConnectionChoice c;
  c.kind = ConnectionKind::Socket;
  c.descriptor = fd;
  c.telnet = telnet;
  c.giveUpMs = giveUpMs;
  return c;
}

bool NonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// --- bytes, carrier and hang-up on a plain socket --------------------------------------------------

TEST(SocketConnection, BytesBothWaysAndPeerCloseIsCarrierLossAtOnce) {
  auto [door, caller] = SocketPair();
  auto c = MustOpen(SocketChoice(door.get(), false));
  EXPECT_FALSE(c->IsBbsDriver());
  EXPECT_EQ(c->InputDescriptor(), door.get());

  c->Send("hola ");
  c->Send("\xA4\xFF\r\n");  // ñ, 0xFF untouched without telnet
  c->Flush();
  EXPECT_EQ(ReadPeer(caller.get(), 9), "hola \xA4\xFF\r\n");

  EXPECT_FALSE(c->InputWaiting());
  EXPECT_EQ(c->ReadByte(), -1);
  WriteAll(caller.get(), "xy");
  EXPECT_TRUE(c->InputWaiting());
  EXPECT_EQ(c->ReadByte(), 'x');

  // What came before the hang-up is handed out first; then the carrier is gone.
  WriteAll(caller.get(), "z");
  caller.Reset();
  EXPECT_FALSE(c->CarrierLost());
  EXPECT_EQ(c->ReadByte(), 'y');
  EXPECT_EQ(c->ReadByte(), 'z');
  EXPECT_TRUE(c->CarrierLost());
  EXPECT_EQ(c->InputDescriptor(), -1);
  EXPECT_EQ(c->ReadByte(), -1);
}

TEST(SocketConnection, FlushInputDiscardsBufferedAndPendingBytes) {
  auto [door, caller] = SocketPair();
  auto c = MustOpen(SocketChoice(door.get(), false));
  WriteAll(caller.get(), "abc");
  EXPECT_TRUE(c->InputWaiting());  // now in the connection's buffer
  WriteAll(caller.get(), "def");   // and this still in the kernel
  c->FlushInput();
  EXPECT_FALSE(c->InputWaiting());
  WriteAll(caller.get(), "g");
  EXPECT_EQ(c->ReadByte(), 'g');
  EXPECT_FALSE(c->CarrierLost());
}

TEST(SocketConnection, DtrLowShutsTheSocketAndThePeerSeesEndOfFile) {
  auto [door, caller] = SocketPair();
  auto c = MustOpen(SocketChoice(door.get(), false));
  c->Send("adios");
  c->SetDtr(false);
  EXPECT_EQ(ReadPeer(caller.get(), 6), "adios");  // sent before the line went down, then EOF
  char b;
  EXPECT_EQ(recv(caller.get(), &b, 1, MSG_DONTWAIT), 0);
  EXPECT_TRUE(c->CarrierLost());
  ExerciseEverything(*c);
}

TEST(SocketConnection, PeerThatStopsReadingDoesNotHoldFlushForEver) {
  auto [door, caller] = SocketPair();
  auto c = MustOpen(SocketChoice(door.get(), false, 200));
  const auto start = std::chrono::steady_clock::now();
  c->Send(std::string(4 << 20, 'x'));  // far beyond what the socket buffers hold
  c->Flush();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(c->CarrierLost());
  EXPECT_LT(took, std::chrono::seconds(5));
  c->Send("more");  // dropped at once, no second wait
  c->Flush();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SocketConnection, SlowPeerGetsEverythingInFewLargeWrites) {
  // A datagram-preserving pair: each record the peer receives is one write of the door's.
  auto [door, caller] = SocketPair(SOCK_SEQPACKET);
  int big = 1 << 20;
  setsockopt(door.get(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  auto c = MustOpen(SocketChoice(door.get(), false));
  for (int i = 0; i < 20480; ++i) c->Send(std::string(1, static_cast<char>('a' + i % 26)));
  c->Flush();
  int writes = 0;
  std::size_t total = 0;
  char buf[1 << 16];
  for (ssize_t n; (n = recv(caller.get(), buf, sizeof buf, MSG_DONTWAIT)) > 0;) {
    ++writes;
    total += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(total, 20480u);
  EXPECT_LE(writes, 4);
}

TEST(SocketConnection, ClosedConnectionIgnoresEverythingAndLeavesTheSocketOpen) {
  auto [door, caller] = SocketPair();
  auto c = MustOpen(SocketChoice(door.get(), false));
  c->Send("bye");
  c->Close();
  EXPECT_EQ(ReadPeer(caller.get(), 3), "bye");  // Close flushes
  ExerciseEverything(*c);
  EXPECT_FALSE(c->CarrierLost());
  EXPECT_EQ(c->InputDescriptor(), -1);
  EXPECT_EQ(ReadPeer(caller.get(), 1, 100), "");  // nothing more, and no end of file: the BBS keeps the line
  EXPECT_EQ(send(door.get(), "!", 1, MSG_NOSIGNAL), 1);
}

TEST(SocketConnection, ATcpSocketSendsWithoutDelayWhileOpenAndIsGivenBackAsFound) {
  auto noDelay = [](int fd) {
    int v = -1;
    socklen_t len = sizeof v;
    EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len), 0);
    return v != 0;
  };
  for (const bool telnet : {false, true}) {
    auto [door, caller] = TcpPair();
    ASSERT_FALSE(noDelay(door.get()));
    auto c = MustOpen(SocketChoice(door.get(), telnet));
    EXPECT_TRUE(noDelay(door.get()));
    c->Close();
    EXPECT_FALSE(noDelay(door.get())) << "the BBS gets its socket back as it handed it over";
  }
  // Standard input and output on a TCP socket (a native door's caller) likewise.
  auto [door, caller] = TcpPair();
  auto c = Opened(OpenStdioConnection(door.get(), door.get(), 30000));
  ASSERT_TRUE(c);
  EXPECT_TRUE(noDelay(door.get()));
  c->Close();
  EXPECT_FALSE(noDelay(door.get()));
}

// --- telnet on a TCP socket ------------------------------------------------------------------------

const std::string kOffers = "\xFF\xFB\x01\xFF\xFB\x03";  // IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD

TEST(TelnetSocket, NegotiationIsConsumedAndAnsweredAndDataIsCleaned) {
  auto [door, caller] = TcpPair();
  ConnectionSettings settings;
  settings.connection = "socket:" + std::to_string(door.get());
  auto c = MustOpen(ChooseConnection({}, 0, settings));
  c->Send(
      "\xFF"
      "A");
  c->Flush();
  EXPECT_EQ(ReadPeer(caller.get(), kOffers.size() + 3), kOffers +
                                                            "\xFF\xFF"
                                                            "A");

  // The client agrees to the offers, refuses nothing, asks for window size and binary.
  WriteAll(caller.get(), std::string("\xFF\xFD\x01\xFF\xFD\x03"
                                     "a\xFF\xFB\x1F"
                                     "b\r\0c\r\nd\xFF\xFF"
                                     "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"
                                     "e\xFF\xFD\x00",
                                     32));
  EXPECT_EQ(ReadDoor(*c, 7), "ab\rc\rd\xFF");
  EXPECT_EQ(ReadDoor(*c, 1), "e");
  EXPECT_EQ(ReadPeer(caller.get(), 6),
            "\xFF\xFE\x1F\xFF\xFB" + std::string(1, '\0'));  // DONT NAWS, WILL BINARY
  EXPECT_FALSE(c->InputWaiting());
}

TEST(TelnetSocket, SequencesSplitAcrossReads) {
  auto [door, caller] = TcpPair();
  auto c = MustOpen(SocketChoice(door.get(), true));
  c->Flush();
  ReadPeer(caller.get(), kOffers.size());

  const std::string pieces[] = {"x\xFF",
                                "\xFD",
                                "\x18"
                                "y\r",
                                std::string(1, '\0'),
                                "z\xFF",
                                "\xFF"};
  std::string got;
  for (const auto& piece : pieces) {
    WriteAll(caller.get(), piece);
    pollfd p{c->InputDescriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    while (c->InputWaiting()) got.push_back(static_cast<char>(c->ReadByte()));
    ASSERT_FALSE(c->InputWaiting());  // the piece was read, whatever it gave
  }
  EXPECT_EQ(got, "xy\rz\xFF");
  EXPECT_EQ(ReadPeer(caller.get(), 3), "\xFF\xFC\x18");  // WONT TERMINAL-TYPE
}

TEST(TelnetSocket, FlushInputStillAnswersNegotiation) {
  auto [door, caller] = TcpPair();
  auto c = MustOpen(SocketChoice(door.get(), true));
  c->Flush();
  ReadPeer(caller.get(), kOffers.size());
  WriteAll(caller.get(), "junk\xFF\xFB\x18more\xFF");  // ends inside a sequence
  pollfd p{door.get(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  c->FlushInput();
  EXPECT_FALSE(c->InputWaiting());
  WriteAll(caller.get(),
           "\xFF"
           "k");  // completes IAC IAC
  EXPECT_EQ(ReadDoor(*c, 2),
            "\xFF"
            "k");
  EXPECT_EQ(ReadPeer(caller.get(), 3), "\xFF\xFE\x18");
}

TEST(TelnetSocket, TelnetOffPassesBytesUnchanged) {
  auto [door, caller] = TcpPair();
  ConnectionSettings settings;
  settings.connection = "socket:" + std::to_string(door.get());
  settings.telnet = "0";
  auto c = MustOpen(ChooseConnection({}, 0, settings));
  const std::string wire("\xFF\xFD\x01q\r\0\r\n\xFF\xFF", 10);
  WriteAll(caller.get(), wire);
  EXPECT_EQ(ReadDoor(*c, wire.size()), wire);
  c->Send("\xFF\r");
  c->Flush();
  EXPECT_EQ(ReadPeer(caller.get(), 2), "\xFF\r");  // no offers, no doubling
  EXPECT_EQ(ReadPeer(caller.get(), 1, 100), "");
}

// --- standard input and output ---------------------------------------------------------------------

TEST(StdioConnection, PipePairCarriesBytesAndSurvivesAReaderThatIsGone) {
  auto [doorIn, callerOut] = Pipe();
  auto [callerIn, doorOut] = Pipe();
  signal(SIGPIPE, SIG_DFL);  // opening the connection must take care of it
  auto c = Opened(OpenStdioConnection(doorIn.get(), doorOut.get(), 30000));
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsBbsDriver());
  EXPECT_TRUE(NonBlocking(doorIn.get()));

  c->Send("menu\r\n");
  c->Flush();
  EXPECT_EQ(ReadPeer(callerIn.get(), 6), "menu\r\n");
  WriteAll(callerOut.get(), "1");
  EXPECT_EQ(ReadDoor(*c, 1), "1");
  c->SetDtr(false);  // a pipe has no line to drop
  EXPECT_FALSE(c->CarrierLost());

  callerIn.Reset();
  c->Send("nobody reads this");
  c->Flush();  // EPIPE, not death by SIGPIPE
  EXPECT_TRUE(c->CarrierLost());
  c->Close();
  EXPECT_FALSE(NonBlocking(doorIn.get()));
  EXPECT_FALSE(NonBlocking(doorOut.get()));
  ExerciseEverything(*c);
}

TEST(StdioConnection, PipeWriterClosedIsCarrierLoss) {
  auto [doorIn, callerOut] = Pipe();
  auto [callerIn, doorOut] = Pipe();
  auto c = Opened(OpenStdioConnection(doorIn.get(), doorOut.get(), 30000));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->CarrierLost());
  callerOut.Reset();
  EXPECT_TRUE(c->CarrierLost());
}

TEST(StdioConnection, SocketOnStdioIsShutDownByDtrLow) {
  auto [door, caller] = SocketPair();
  auto c = Opened(OpenStdioConnection(door.get(), door.get(), 30000));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(NonBlocking(door.get()));  // sockets are never switched: the BBS shares them
  c->SetDtr(false);
  char b;
  EXPECT_EQ(recv(caller.get(), &b, 1, 0), 0);
  EXPECT_TRUE(c->CarrierLost());
}

TEST(StdioConnection, PseudoTerminalIsRawWhileOpenAndRestoredAtClose) {
  Pty pty = OpenPty();
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave.get(), &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  auto c = Opened(OpenStdioConnection(pty.slave.get(), pty.slave.get(), 30000));
  ASSERT_NE(c, nullptr);

  termios raw{};
  ASSERT_EQ(tcgetattr(pty.slave.get(), &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before));

  c->Send("a\nb\xFF");  // no LF to CR LF translation on the way out
  c->Flush();
  EXPECT_EQ(ReadPeer(pty.master.get(), 4), "a\nb\xFF");
  WriteAll(pty.master.get(), "\x03\r\x13");  // ^C, CR, ^S reach the game as bytes
  EXPECT_EQ(ReadDoor(*c, 3), "\x03\r\x13");

  c->SetDtr(false);
  termios down{};
  ASSERT_EQ(tcgetattr(pty.slave.get(), &down), 0);
  EXPECT_EQ(cfgetospeed(&down), static_cast<speed_t>(B0));
  c->SetDtr(true);
  ASSERT_EQ(tcgetattr(pty.slave.get(), &down), 0);
  EXPECT_EQ(cfgetospeed(&down), cfgetospeed(&before));

  c->Close();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave.get(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_FALSE(NonBlocking(pty.slave.get()));
}

TEST(StdioConnection, PseudoTerminalMasterClosedIsCarrierLoss) {
  Pty pty = OpenPty();
  auto c = Opened(OpenStdioConnection(pty.slave.get(), pty.slave.get(), 30000));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->CarrierLost());
  pty.master.Reset();
  EXPECT_TRUE(EventuallyLost(*c));
  c->Send("x");
  c->Flush();  // EIO on the way out: dropped
  ExerciseEverything(*c);
}

TEST(StdioConnection, PublicKindUsesDescriptorsZeroAndOne) {
  auto [door, caller] = SocketPair();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(door.get(), 0);
    dup2(door.get(), 1);
    ConnectionChoice choice;
    choice.kind = ConnectionKind::Stdio;
    ConnectionResult opened = OpenConnection(choice);
    if (!opened || !(*opened)->IsBbsDriver()) _exit(2);
    std::unique_ptr<Connection>& c = *opened;
    std::string line;
    while (line.empty() || line.back() != '\r') {
      if (c->CarrierLost()) _exit(3);
      if (!c->InputWaiting()) {
        pollfd p{c->InputDescriptor(), POLLIN, 0};
        poll(&p, 1, 100);
        continue;
      }
      line.push_back(static_cast<char>(c->ReadByte()));
    }
    c->Send("got:" + line);
    c->Close();
    _exit(0);
  }
  door.Reset();
  WriteAll(caller.get(), "hi\r");
  EXPECT_EQ(ReadPeer(caller.get(), 7), "got:hi\r");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- serial lines ----------------------------------------------------------------------------------

TEST(SerialConnection, DeviceByPathIsRawWithItsFlowControlAndRestoredAtClose) {
  struct Case {
    int flow;
    tcflag_t iflag;  // XON/XOFF bits expected
    bool rtscts;
  };
  const Case cases[] = {{0, 0, false}, {1, IXON | IXOFF, false}, {2, 0, true}, {3, IXON | IXOFF, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flow);
    Pty pty = OpenPty();
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave.get(), &before), 0);
    ConnectionChoice choice;
    choice.kind = ConnectionKind::SerialDevice;
    choice.device = ttyname(pty.slave.get());
    choice.flowControl = k.flow;
    auto c = MustOpen(choice);
    ASSERT_NE(c, nullptr);
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave.get(), &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), k.iflag);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, k.rtscts);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    c->Close();
    ASSERT_EQ(tcgetattr(pty.slave.get(), &t), 0);
    EXPECT_EQ(t.c_lflag, before.c_lflag);
    EXPECT_EQ(t.c_cflag, before.c_cflag);
    EXPECT_EQ(t.c_iflag, before.c_iflag);
  }
}

TEST(SerialConnection, DeviceCarriesBytesAndLosesCarrierWhenTheOtherEndCloses) {
  Pty pty = OpenPty();
  ConnectionChoice choice;
  choice.kind = ConnectionKind::SerialDevice;
  choice.device = ttyname(pty.slave.get());
  auto c = MustOpen(choice);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->IsBbsDriver());
  EXPECT_FALSE(c->CarrierLost());  // no modem lines on a pseudo-terminal: carrier present
  c->Send("ATH\r");
  c->Flush();
  EXPECT_EQ(ReadPeer(pty.master.get(), 4), "ATH\r");
  WriteAll(pty.master.get(), "ok");
  EXPECT_EQ(ReadDoor(*c, 2), "ok");
  c->SetDtr(false);  // no modem lines: dropped by speed B0 instead
  c->SetDtr(true);
  pty.master.Reset();
  EXPECT_TRUE(EventuallyLost(*c));
  ExerciseEverything(*c);
}

TEST(SerialConnection, HandedOverDescriptorStaysOpenAtClose) {
  Pty pty = OpenPty();
  ConnectionChoice choice;
  choice.kind = ConnectionKind::SerialHandle;
  choice.descriptor = pty.slave.get();
  auto c = MustOpen(choice);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(NonBlocking(pty.slave.get()));
  c->Close();
  EXPECT_FALSE(NonBlocking(pty.slave.get()));
  EXPECT_EQ(write(pty.slave.get(), "!", 1), 1);
}

// --- the local session and failures ----------------------------------------------------------------

TEST(NoneConnection, SendsNothingReadsNothingNeverLosesCarrier) {
  ConnectionChoice choice;
  choice.kind = ConnectionKind::None;
  auto c = MustOpen(choice);
  c->Send("hello");
  c->Flush();
  EXPECT_FALSE(c->InputWaiting());
  EXPECT_EQ(c->ReadByte(), -1);
  EXPECT_FALSE(c->CarrierLost());
  EXPECT_EQ(c->InputDescriptor(), -1);
  EXPECT_FALSE(c->IsBbsDriver());
  ExerciseEverything(*c);
}

TEST(OpenConnection, FailuresSayWhy) {
  Fd unused(open("/dev/null", O_RDONLY));
  const int closedFd = unused.get();
  unused.Reset();
  struct Case {
    const char* name;
    ConnectionChoice choice;
  };
  ConnectionChoice socket = SocketChoice(closedFd, true);
  ConnectionChoice handle;
  handle.kind = ConnectionKind::SerialHandle;
  handle.descriptor = closedFd;
  ConnectionChoice device;
  device.kind = ConnectionKind::SerialDevice;
  device.device = "/dev/no-such-serial-port";
  for (const auto& k : {Case{"socket", socket}, Case{"handle", handle}, Case{"device", device}}) {
    SCOPED_TRACE(k.name);
    const ConnectionResult opened = OpenConnection(k.choice);
    EXPECT_FALSE(opened.ok());
    EXPECT_FALSE(opened.reason().empty());
  }
}

// --- which connection --------------------------------------------------------------------------------

TEST(ChooseConnection, SettingsThenDoor32ThenSerialThenStdio) {
  const ConnectionHint none{};
  const ConnectionHint door32Socket{true, 2, 5};
  struct Case {
    const char* name;
    ConnectionSettings settings;
    ConnectionHint hint;
    ConnectionKind kind;
    int descriptor;
    std::string device;
    bool telnet;
  };
  const Case cases[] = {
      {"nothing said: standard input/output", {}, none, ConnectionKind::Stdio, -1, "", true},
      {"setting stdio beats a DOOR32.SYS socket",
       {"stdio", "", ""},
       door32Socket,
       ConnectionKind::Stdio,
       -1,
       "",
       true},
      {"setting local", {" LOCAL ", "", ""}, door32Socket, ConnectionKind::None, -1, "", true},
      {"setting socket", {"socket:7", "/dev/ttyS0", ""}, none, ConnectionKind::Socket, 7, "", true},
      {"setting socket, telnet off", {"Socket:7", "", "0"}, none, ConnectionKind::Socket, 7, "", false},
      {"telnet off in words", {"socket:7", "", " Off"}, none, ConnectionKind::Socket, 7, "", false},
      {"telnet on", {"socket:7", "", "1"}, none, ConnectionKind::Socket, 7, "", true},
      {"setting serial keeps the path's case",
       {"serial:/dev/ttyUSB0", "", ""},
       door32Socket,
       ConnectionKind::SerialDevice,
       -1,
       "/dev/ttyUSB0",
       true},
      {"bad socket number ignored", {"socket:x7", "", ""}, door32Socket, ConnectionKind::Socket, 5, "", true},
      {"empty serial path ignored", {"serial:", "", ""}, none, ConnectionKind::Stdio, -1, "", true},
      {"unknown word ignored",
       {"modem", "/dev/ttyS1", ""},
       none,
       ConnectionKind::SerialDevice,
       -1,
       "/dev/ttyS1",
       true},
      {"DOOR32.SYS socket", {}, door32Socket, ConnectionKind::Socket, 5, "", true},
      {"DOOR32.SYS socket, telnet off", {"", "", "no"}, door32Socket, ConnectionKind::Socket, 5, "", false},
      {"DOOR32.SYS socket handle 0", {}, {true, 2, 0}, ConnectionKind::Socket, 0, "", true},
      {"DOOR32.SYS socket without a handle", {}, {true, 2, -1}, ConnectionKind::Stdio, -1, "", true},
      {"DOOR32.SYS serial handle", {}, {true, 1, 4}, ConnectionKind::SerialHandle, 4, "", true},
      {"DOOR32.SYS comm type 0 is standard input/output, not local",
       {"", "/dev/ttyS0", ""},
       {true, 0, 3},
       ConnectionKind::Stdio,
       -1,
       "",
       true},
      {"serial setting without DOOR32.SYS",
       {"", "/dev/ttyS1", ""},
       none,
       ConnectionKind::SerialDevice,
       -1,
       "/dev/ttyS1",
       true},
      {"a hint not from DOOR32.SYS is no hint", {}, {false, 2, 5}, ConnectionKind::Stdio, -1, "", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const ConnectionChoice c = ChooseConnection(k.hint, 2, k.settings);
    EXPECT_EQ(c.kind, k.kind);
    if (k.kind == ConnectionKind::Socket || k.kind == ConnectionKind::SerialHandle) {
      EXPECT_EQ(c.descriptor, k.descriptor);
    }
    EXPECT_EQ(c.device, k.device);
    EXPECT_EQ(c.telnet, k.telnet);
    EXPECT_EQ(c.flowControl, 2);
  }
}

}  // namespace
}  // namespace platform
