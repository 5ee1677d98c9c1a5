#include "doorkit/platform/connection.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "doorkit/platform/connection_kinds.h"

namespace platform {
namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// "socket:N" and "serial:PATH" take their word in any case; the path is kept as written.
bool StartsWithWord(std::string_view s, std::string_view word) {
  return s.size() >= word.size() && Lower(s.substr(0, word.size())) == word;
}

std::optional<int> DescriptorNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

bool TelnetWanted(const ConnectionSettings& settings) {
  const std::string v = Lower(Trimmed(settings.telnet));
  return !(v == "0" || v == "no" || v == "off" || v == "false");
}

// DOORKIT_CONNECTION, when it names a connection in one of its forms.
std::optional<ConnectionChoice> ChosenBySetting(const std::string& setting, ConnectionChoice base) {
  const std::string value = Trimmed(setting);
  const std::string word = Lower(value);
  if (word == "stdio") {
    base.kind = ConnectionKind::Stdio;
    return base;
  }
  if (word == "local") {
    base.kind = ConnectionKind::None;
    return base;
  }
  if (StartsWithWord(value, "socket:")) {
    const auto fd = DescriptorNumber(std::string_view(value).substr(7));
    if (!fd) return std::nullopt;
    base.kind = ConnectionKind::Socket;
    base.descriptor = *fd;
    return base;
  }
  if (StartsWithWord(value, "serial:") && value.size() > 7) {
    base.kind = ConnectionKind::SerialDevice;
    base.device = value.substr(7);
    return base;
  }
  return std::nullopt;
}

}  // namespace

ConnectionSettings ReadConnectionSettings() {
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  return ConnectionSettings{get("DOORKIT_CONNECTION"), get("DOORKIT_SERIAL"), get("DOORKIT_TELNET"),
                            get("DOORKIT_CHARSET")};
}

ConnectionChoice ChooseConnection(const ConnectionHint& hint, int flowControl,
                                  const ConnectionSettings& settings) {
  ConnectionChoice base;
  base.flowControl = flowControl;
  base.telnet = TelnetWanted(settings);
  base.charset = ParseCallerCharset(settings.charset).value_or(CallerCharset::Auto);

  if (auto chosen = ChosenBySetting(settings.connection, base)) return *chosen;

  if (hint.fromDoor32) {
    ConnectionChoice c = base;
    if (hint.commType == 2 && hint.handle >= 0) {
      c.kind = ConnectionKind::Socket;
      c.descriptor = hint.handle;
    } else if (hint.commType == 1 && hint.handle >= 0) {
      c.kind = ConnectionKind::SerialHandle;
      c.descriptor = hint.handle;
    } else {
      // Comm type 0 or no handle: how Linux BBSes say the caller is on standard input/output.
      c.kind = ConnectionKind::Stdio;
    }
    return c;
  }

  if (hint.noPort) {
    base.kind = ConnectionKind::Stdio;
    return base;
  }

  const std::string serial = Trimmed(settings.serial);
  if (!serial.empty()) {
    base.kind = ConnectionKind::SerialDevice;
    base.device = serial;
    return base;
  }

  base.kind = ConnectionKind::Stdio;
  return base;
}

ConnectionChoice ChooseConnection(const ConnectionHint& hint, int flowControl) {
  return ChooseConnection(hint, flowControl, ReadConnectionSettings());
}

bool ConnectionNamed(const ConnectionSettings& settings) {
  return ChosenBySetting(settings.connection, ConnectionChoice{}).has_value();
}

ConnectionResult OpenConnection(const ConnectionChoice& choice) {
  switch (choice.kind) {
    case ConnectionKind::None:
      return MakeNoneConnection();
    case ConnectionKind::Stdio:
      return OpenStdioConnection(0, 1, choice.giveUpMs);
    case ConnectionKind::Socket:
      return OpenSocketConnection(choice.descriptor, choice.telnet, choice.giveUpMs);
    case ConnectionKind::SerialDevice:
      return OpenSerialDevice(choice.device, choice.flowControl, choice.giveUpMs);
    case ConnectionKind::SerialHandle:
      return OpenSerialHandle(choice.descriptor, choice.flowControl, choice.giveUpMs);
  }
  return Failure{"unknown connection kind"};
}

}  // namespace platform
