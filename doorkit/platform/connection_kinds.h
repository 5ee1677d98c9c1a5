// The connection kinds behind OpenConnection, one file each. OpenStdioConnection takes the two
// descriptors so that tests can hand it a pipe, a socket pair or a pseudo-terminal in place of
// descriptors 0 and 1; the kit itself always goes through OpenConnection.
#pragma once

#include <memory>
#include <string>

#include "doorkit/platform/connection.h"

namespace platform {

std::unique_ptr<Connection> MakeNoneConnection();
ConnectionResult OpenStdioConnection(int inFd, int outFd, int giveUpMs);
ConnectionResult OpenSocketConnection(int fd, bool telnet, int giveUpMs);
ConnectionResult OpenSerialDevice(const std::string& path, int flowControl, int giveUpMs);
ConnectionResult OpenSerialHandle(int fd, int flowControl, int giveUpMs);

}  // namespace platform
