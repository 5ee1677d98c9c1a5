#include "league/netmail.h"

#include <cmath>
#include <cstdlib>

#include "doorkit/kit_text.h"
#include "doorkit/platform/new_files.h"
#include "league/directory_listing.h"
#include "league/league_files.h"
#include "league/run_failure.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr std::string_view kMonths = "  JanFebMarAprMayJunJulAugSepOctNovDec";

// The numeric value of a text: blanks skipped, then as much of a decimal number (sign, digits,
// a point and decimals, an exponent) as the text holds.
double NumericValue(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string number;
  auto digits = [&] {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') number += s[i++];
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
  digits();
  if (i < s.size() && s[i] == '.') {
    number += s[i++];
    digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') exponent += s[j++];
      number += exponent;
    }
  }
  if (number.find_first_of("0123456789") == std::string::npos) return 0;
  return std::strtod(number.c_str(), nullptr);
}

int AddressPart(std::string_view text) {
  const double value = std::nearbyint(NumericValue(text));
  if (!(value <= 32767)) Fail(kOverflow, "address part beyond a 16-bit number: " + std::string(text));
  if (value < 0) Fail(kIllegalFunctionCall, "negative address part: " + std::string(text));
  return static_cast<int>(value);
}

void PutWord(std::string& out, std::size_t at, int value) {
  const auto v = static_cast<uint16_t>(value);
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

void PutField(std::string& out, std::size_t at, std::size_t width, std::string_view text) {
  out.replace(at, std::min(width, text.size()), text.substr(0, width));
}

std::string TwoDigits(int n) {
  std::string s = std::to_string(n % 100);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

NetAddress ParseAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::size_t slash =
      colon == std::string_view::npos ? std::string_view::npos : text.find('/', colon + 1);
  if (colon == std::string_view::npos || slash == std::string_view::npos) {
    Fail(kIllegalFunctionCall, "not an address of the form zone:net/node: " + std::string(text));
  }
  return NetAddress{AddressPart(text.substr(0, colon)),
                    AddressPart(text.substr(colon + 1, slash - colon - 1)),
                    AddressPart(text.substr(slash + 1))};
}

std::string AddressText(const NetAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

uint16_t AttributesOf(std::string_view packetStatus) {
  if (packetStatus == "AHOLD") return kAttributeHold;
  if (packetStatus == "ACRASH") return kAttributeCrash;
  return kAttributeNormal;
}

std::string NetmailDateText(const platform::LocalDateTime& t) {
  const int month = (t.month >= 1 && t.month <= 12) ? t.month : 1;
  return TwoDigits(t.day) + " " + std::string(kMonths.substr(static_cast<std::size_t>(3 * month - 1), 3)) +
         " " + TwoDigits(t.year) + "  " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" +
         TwoDigits(t.second);
}

std::string NetmailBytes(const Netmail& m, const platform::LocalDateTime& when) {
  if (m.attachedPath.size() > kLongestSubject) {
    Fail(kIllegalFunctionCall,
         "attached path longer than " + std::to_string(kLongestSubject) + " bytes: " + m.attachedPath);
  }
  if (m.attachedPath.find_first_of(" ,") != std::string::npos) {
    Fail(kBadFileName, "attached path with a blank or a comma: " + m.attachedPath);
  }
  std::string out(kHeaderSize, '\0');
  PutField(out, 0, 36, m.fromName);
  PutField(out, 36, 36, m.toName);
  PutField(out, 72, kSubjectField, m.attachedPath);
  PutField(out, 144, 19, NetmailDateText(when));
  PutWord(out, 166, m.destination.node);
  PutWord(out, 168, m.origin.node);
  PutWord(out, 172, m.origin.net);
  PutWord(out, 174, m.destination.net);
  PutWord(out, 186, AttributesOf(m.packetStatus));
  out += '\x01';
  out += "INTL " + AddressText(m.destination) + " " + AddressText(m.origin) + "\r";
  out += '\x01';
  out += "FLAGS KFS";
  out += '\0';
  return out;
}

std::string NextMessagePath(std::string_view netDir) {
  for (int n = kFirstMessageNumber; n <= kLastMessageNumber; ++n) {
    std::string path = InDirectory(netDir, doorkit::IntText(n) + ".msg");
    if (!Exists(path)) return path;
  }
  Fail(kTooManyFiles, "no free message number up to 9999 in " + std::string(netDir));
}

namespace {

// False when the name was taken.
bool TryWrite(const Netmail& m, std::string_view path, platform::BiosClock& clock) {
  const std::string bytes = NetmailBytes(m, clock.Now());
  const auto published = platform::PublishNewFile(path, bytes);
  if (published) return *published == platform::Published::kWritten;
  platform::FileFailure why = published.failure().kind;
  const std::string& error = published.reason();
  if (why != platform::FileFailure::kDiskFull && why != platform::FileFailure::kDeviceError) {
    why = platform::ExamineFailure(path, false, true);
  }
  Fail(ErrorNumberOf(why), error);
}

}  // namespace

void WriteNetmail(const Netmail& m, std::string_view messagePath, platform::BiosClock& clock) {
  if (!TryWrite(m, messagePath, clock)) Fail(kFileAlreadyExists, std::string(messagePath));
}

namespace {

// Reads netDir into numbering once (again when another directory is asked for).
void ReadNumbers(MessageNumbering& numbering, std::string_view netDir) {
  if (!numbering.netDir.empty() && numbering.netDir == netDir) return;
  numbering.netDir = std::string(netDir);
  numbering.taken.assign(kLastMessageNumber + 1, false);
  numbering.next = kFirstMessageNumber;
  const DirectoryListing listing = ListDirectory(netDir);
  for (const auto& [folded, name] : listing.names) {
    // "n.MSG" with n as IntText writes it: the names a look-up of each number would find. An entry
    // of any kind takes its number, as no message can be published under its name.
    const std::size_t dot = folded.size() - 4;
    if (folded.size() < 5 || folded.compare(dot, 4, ".MSG") != 0 || folded[0] == '0') continue;
    int n = 0;
    std::size_t i = 0;
    for (; i < dot && folded[i] >= '0' && folded[i] <= '9' && n <= kLastMessageNumber; ++i) {
      n = n * 10 + (folded[i] - '0');
    }
    if (i == dot && n <= kLastMessageNumber) numbering.taken[static_cast<std::size_t>(n)] = true;
  }
}

}  // namespace

int FreeMessageNumbers(MessageNumbering& numbering, std::string_view netDir) {
  ReadNumbers(numbering, netDir);
  int free = 0;
  for (int n = numbering.next; n <= kLastMessageNumber; ++n)
    free += !numbering.taken[static_cast<std::size_t>(n)];
  return free;
}

std::string SendNetmail(MessageNumbering& numbering, std::string_view netDir, const Netmail& m,
                        platform::BiosClock& clock) {
  ReadNumbers(numbering, netDir);
  for (int& n = numbering.next; n <= kLastMessageNumber; ++n) {
    if (numbering.taken[static_cast<std::size_t>(n)]) continue;
    numbering.taken[static_cast<std::size_t>(n)] = true;
    std::string path = InDirectory(netDir, doorkit::IntText(n) + ".msg");
    if (TryWrite(m, path, clock)) return path;
  }
  Fail(kTooManyFiles, "no free message number up to 9999 in " + std::string(netDir));
}

std::string SendNetmail(std::string_view netDir, const Netmail& m, platform::BiosClock& clock) {
  MessageNumbering fresh;
  return SendNetmail(fresh, netDir, m, clock);
}

}  // namespace league
