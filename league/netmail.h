// Stored netmail messages: one message a file in the mailer's NET directory, each a file attach
// that carries a league file to another node. The layout (all words 16-bit little-endian):
//
//   offset  size  field
//        0    36  from name, NUL-padded        144    20  "DD Mon YY  HH:MM:SS" and a NUL
//       36    36  to name, NUL-padded          164     2  times read (0)
//       72    72  subject: the attached file's 166     2  destination node
//                 full path, NUL-padded        168     2  origin node
//                                              170     2  cost (0)
//                                              172     2  origin net
//                                              174     2  destination net
//                                              176     8  zone and point words (0: zones go in INTL)
//                                              184     2  reply to (0)
//                                              186     2  attributes (by packet status)
//                                              188     2  next reply (0)
//   190: 0x01 "INTL dz:dn/dd oz:on/od" CR, 0x01 "FLAGS KFS", NUL
//
// Tossers read the subject as a C string, so the path must leave room for its NUL (71 bytes at
// most), and split it at blanks and commas, so it must hold neither.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/platform/bios_clock.h"

namespace league {

struct NetAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// zone:net/node. Each part is the numeric value of its text (blanks before it skipped, read up
// to the first character that cannot continue a decimal number, rounded; no digits give 0).
// Without ":" or "/" it fails with "Illegal function call"; a part fails with
// "Overflow" above 32767, a negative one with "Illegal function call".
NetAddress ParseAddress(std::string_view text);
std::string AddressText(const NetAddress& address);

inline constexpr std::size_t kHeaderSize = 190;
inline constexpr std::size_t kSubjectField = 72;
inline constexpr std::size_t kLongestSubject = kSubjectField - 1;

inline constexpr uint16_t kAttributeNormal = 0x0191;  // private, file attached, kill/sent, local
inline constexpr uint16_t kAttributeCrash = 0x0193;   // and crash
inline constexpr uint16_t kAttributeHold = 0x0391;    // and hold for pickup

// The attribute word of a packet status text ("AHOLD", "ACRASH"; anything else is normal).
uint16_t AttributesOf(std::string_view packetStatus);

struct Netmail {
  std::string fromName;
  std::string toName;
  std::string attachedPath;
  NetAddress origin;
  NetAddress destination;
  std::string packetStatus;  // "ANORM", "AHOLD" or "ACRASH"
};

// "05 Mar 97  09:07:03".
std::string NetmailDateText(const platform::LocalDateTime& when);

// The message file's bytes. An attached path longer than 71 bytes fails with "Illegal function
// call", one with a blank or a comma with "Bad file name": a mailer would send a cut path or
// pieces of it, that is no file, and report success.
std::string NetmailBytes(const Netmail& message, const platform::LocalDateTime& when);

// The first free message path in netDir: netDir + "/" + n + ".msg" for n = 2, 3, ... 9999 (1.msg
// is the high-water mark of common tossers, which never send it). Fails with "Too many files"
// when every number is taken.
std::string NextMessagePath(std::string_view netDir);

// Writes the message at messagePath, whole and at once: the bytes go to a hidden temporary file in
// the same directory that is then given the name, so that a mailer scanning meanwhile never reads
// half a message. Never replaces a file: when messagePath exists it fails with "File already
// exists"; a missing or unwritable NET directory fails as its open does (76, 70 ...).
void WriteNetmail(const Netmail& message, std::string_view messagePath, platform::BiosClock& clock);

// NextMessagePath and WriteNetmail together; a number taken by another program in between is
// passed over for the next one. Returns the message's path.
std::string SendNetmail(std::string_view netDir, const Netmail& message, platform::BiosClock& clock);

inline constexpr int kFirstMessageNumber = 2;
inline constexpr int kLastMessageNumber = 9999;

// The message numbers of one NET directory for a run that stores many messages: the directory is
// read once, at the first message, and each message takes the lowest number free in that reading
// and not taken since (a number another program took meanwhile is passed over). The same
// numbers as NextMessagePath before each message, without a look at every number for each.
struct MessageNumbering {
  std::string netDir;              // the directory read; empty until then
  std::vector<bool> taken;         // taken[n]: n.msg is there, in any letter case
  int next = kFirstMessageNumber;  // every number below it is taken
};

// How many numbers are free in netDir (read now when numbering has not read it).
int FreeMessageNumbers(MessageNumbering& numbering, std::string_view netDir);

// SendNetmail with the numbers of numbering. Fails with "Too many files" when no number is left.
std::string SendNetmail(MessageNumbering& numbering, std::string_view netDir, const Netmail& message,
                        platform::BiosClock& clock);

}  // namespace league
