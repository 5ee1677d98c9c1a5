#include "league/node_config.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "common/data_line.h"
#include "doorkit/kit_text.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/platform/new_files.h"
#include "league/netmail.h"
#include "league/run_failure.h"
#include "league/run_files.h"

namespace league {

namespace {

constexpr int kEmptyListPauseTicks = 40;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The fields of ibbs.cfg: as the data-file items, but an unquoted field keeps its trailing blanks
// (the location ends in three).
std::vector<std::string> ConfigFields(std::string_view text, int wanted) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  bool afterComma = false;
  while (static_cast<int>(fields.size()) < wanted) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size() || text[pos] == '\x1a') {
      if (afterComma) fields.emplace_back();
      break;
    }
    if (IsLineEnd(text[pos])) {
      if (afterComma) {
        fields.emplace_back();
        afterComma = false;
      }
      ++pos;
      continue;
    }
    afterComma = false;
    std::string field;
    if (text[pos] == '"') {
      const std::size_t start = ++pos;
      while (pos < text.size() && text[pos] != '"' && !IsLineEnd(text[pos])) ++pos;
      field.assign(text.substr(start, pos - start));
      if (pos < text.size() && text[pos] == '"') ++pos;
      while (pos < text.size() && text[pos] != ',' && !IsLineEnd(text[pos])) ++pos;
    } else {
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] != ',' && !IsLineEnd(text[pos]) && text[pos] != '\x1a') ++pos;
      field.assign(text.substr(start, pos - start));
    }
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      afterComma = true;
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

// Asks until the answer is a packet status; "" when the input ends.
std::string AskPacketStatus(LocalScreen& s, std::string_view prompt) {
  for (;;) {
    const std::optional<std::string> answer = ScreenAsk(s, prompt);
    if (!answer) return "";
    std::string status = PacketStatusOf(*answer);
    if (!status.empty()) return status;
  }
}

bool IsYes(const std::optional<std::string>& answer) { return answer && (*answer == "s" || *answer == "S"); }

// ---- SETUPHUB -------------------------------------------------------------------------------

void ShowNoDownlinks(LocalScreen& s) {
  ScreenClear(s);
  ScreenLine(s);
  ScreenLine(s, Indented(17, "No hay sistemas configurados como sus nodos"));
  ScreenPause(s, kEmptyListPauseTicks);
}

// Two entries a row: code and name at columns 6 and 12, then at 45 and 51.
void ShowDownlinks(LocalScreen& s, const std::vector<DownlinkRecord>& entries) {
  ScreenClear(s);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool first = i % 2 == 0;
    ScreenTab(s, first ? 6 : 45);
    ScreenText(s, entries[i].code);
    ScreenTab(s, first ? 12 : 51);
    ScreenText(s, entries[i].bbsName);
    if (!first || i + 1 == entries.size()) ScreenLine(s);
  }
}

void ViewDownlinks(LocalScreen& s, const LeaguePaths& paths) {
  if (!Exists(paths.hubList)) {
    ShowNoDownlinks(s);
    return;
  }
  ShowDownlinks(s, ReadHubList(paths.hubList));
  ScreenLine(s);
  ScreenColor(s, 14, 0);
  ScreenText(s, Indented(24, "Press any key to continue"));
  s.out->flush();
  std::string line;
  std::getline(*s.in, line);
  if (s.echoAnswers) ScreenLine(s);
}

// Asks until problem finds nothing wrong with the answer, saying what it found; nullopt when the
// input ends.
std::optional<std::string> AskUsable(LocalScreen& s, std::string_view prompt,
                                     std::string (*problem)(std::string_view)) {
  for (;;) {
    std::optional<std::string> answer = ScreenAsk(s, prompt);
    if (!answer) return answer;
    const std::string why = problem(*answer);
    if (why.empty()) return answer;
    ScreenLine(s, why);
  }
}

// False when the input ended.
bool AddDownlink(LocalScreen& s, const LeaguePaths& paths) {
  ScreenClear(s);
  ScreenLine(s);
  DownlinkRecord entry;
  const std::optional<std::string> code =
      AskUsable(s, "Asignar un código de 3 digitos para este sistema. "_cp, DownlinkCodeProblem);
  if (!code) return false;
  ScreenLine(s);
  const std::optional<std::string> name = ScreenAsk(s, "¿Cuál es el nombre del BBS? "_cp);
  if (!name) return false;
  ScreenLine(s);
  const std::optional<std::string> address = AskUsable(
      s, "¿Cuál es la dirección net de este sistema? ( ej. 1:357/864 ) "_cp, DownlinkAddressProblem);
  if (!address) return false;
  ScreenLine(s);
  entry.packetStatus =
      AskPacketStatus(s, "¿Estatus del packet para este sistema (N)ormal, (H)old, (C)rash  "_cp);
  if (entry.packetStatus.empty()) return false;
  ScreenLine(s);
  entry.code = *code;
  entry.bbsName = *name;
  entry.address = *address;
  AppendToFile(paths.hubList, DownlinkLine(entry));
  return true;
}

// False when the input ended.
bool DeleteDownlink(LocalScreen& s, const LeaguePaths& paths) {
  if (!Exists(paths.hubList)) {
    ShowNoDownlinks(s);
    return true;
  }
  const std::vector<DownlinkRecord> entries = ReadHubList(paths.hubList);
  ShowDownlinks(s, entries);
  ScreenLine(s);
  ScreenColor(s, 14, 0);
  const std::optional<std::string> code =
      ScreenAsk(s, "Escriba el código de 3 dígitos del sistema a borra. X sale "_cp);
  if (!code) return false;
  if (*code == "x" || *code == "X") return true;
  std::string kept;
  for (const DownlinkRecord& entry : entries) {
    if (entry.code != *code) kept += DownlinkLine(entry);
  }
  ReplaceWholeFile(paths.hubList, kept);
  return true;
}

}  // namespace

std::string NodeCodeOf(std::string_view gameId) {
  return std::string(gameId.size() <= 3 ? gameId : gameId.substr(gameId.size() - 3));
}

std::string NodeConfigText(const NodeConfig& c) {
  std::string out;
  for (const std::string* field : {&c.gameId, &c.ownAddress, &c.hubGameId, &c.hubAddress, &c.packetStatus,
                                   &c.netDir, &c.inboundDir, &c.location, &c.killFileSent}) {
    out += *field;
    out += "\r\n";
  }
  return out;
}

NodeConfig ParseNodeConfig(std::string_view text) {
  const std::vector<std::string> f = ConfigFields(text, kNodeConfigFields);
  if (static_cast<int>(f.size()) < kNodeConfigFields) {
    Fail(kInputPastEnd, "ibbs.cfg holds " + std::to_string(f.size()) + " of its 9 lines");
  }
  return NodeConfig{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], doorkit::UpperAscii(f[8])};
}

std::string DownlinkLine(const DownlinkRecord& r) {
  using dataline::TextItem;
  return dataline::DataLine(
      {TextItem(r.code), TextItem(r.address), TextItem(r.bbsName), TextItem(r.packetStatus)});
}

DownlinkRecord ReadDownlink(ItemReader& reader) {
  DownlinkRecord r;
  r.code = ReadText(reader);
  r.address = ReadText(reader);
  r.bbsName = ReadText(reader);
  r.packetStatus = ReadText(reader);
  return r;
}

std::vector<DownlinkRecord> ReadHubList(std::string_view path) {
  ItemReader reader = ReaderOf(ReadWholeFile(path));
  std::vector<DownlinkRecord> entries;
  while (!AtEnd(reader)) entries.push_back(ReadDownlink(reader));
  return entries;
}

std::string DownlinkCodeProblem(std::string_view code) {
  const bool usable = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                      });
  if (usable) return "";
  return std::string(
      "El código ha de ser de 3 cifras o letras, sin blancos: da nombre a los ficheros del "
      "sistema."_cp);
}

std::string DownlinkAddressProblem(std::string_view address) {
  try {
    (void)ParseAddress(address);
    return "";
  } catch (const RunFailure&) {
    return std::string(
        "La dirección net ha de tener la forma zona:red/nodo, cada número de 0 a 32767 ( ej. "
        "1:357/864 )."_cp);
  }
}

std::string PacketStatusOf(std::string_view answer) {
  if (answer == "h" || answer == "H") return "AHOLD";
  if (answer == "c" || answer == "C") return "ACRASH";
  if (answer == "n" || answer == "N") return "ANORM";
  return "";
}

void RunNodeSetup(LocalScreen& s, const LeaguePaths& paths) {
  ScreenTitle(s, 25);
  ScreenColor(s, 15, 0);
  ScreenLine(s, Indented(33, "Configuración"_cp));
  ScreenColor(s, 9, 0);
  ScreenLine(s, " ");

  NodeConfig c;
  auto ask = [&](std::string_view prompt, std::string& into) {
    std::optional<std::string> answer = ScreenAsk(s, prompt);
    if (!answer) return false;
    into = std::move(*answer);
    return true;
  };
  if (!ask("Su indentificativo de juego (ej. QORV002. Recíbala de su hub)..> "_cp, c.gameId)) return;
  if (!ask("Su dirección net ( ej. 1:2468/13 )..........> "_cp, c.ownAddress)) return;
  if (NodeCodeOf(c.gameId) == kCoordinatorCode) {
    c.hubGameId = "000";
    c.hubAddress = std::string(kPlaceholderAddress);
    c.packetStatus = "AHOLD";
  } else {
    if (!ask("Indentificativo de juego de su hub ( ej. QORV001 )...> ", c.hubGameId)) return;
    if (!ask("Dirección net de su hub ( ej. 1:357/864 )............> "_cp, c.hubAddress)) return;
    c.packetStatus = AskPacketStatus(s, "Estado de paquetes  (N)ormal, (H)old or (C)rash......> ");
    if (c.packetStatus.empty()) return;
  }
  if (!ask("Directorio NET de su mailer ( ej. c:\\fd\\net )............> ", c.netDir)) return;
  if (!ask("Directorio de recepción de ficheros ( ej. c:\\fd\\files )..> "_cp, c.inboundDir)) return;
  std::string city;
  if (!ask("Su cidudad  ( ej. Madrid )...............................> ", city)) return;
  ScreenLine(s, "¿Admite su mailer soporte del flag KILL-File-Sent?"_cp);
  std::string killFileSent;
  if (!ask("Si no está seguro, elija si, pero lea el IBBS_ESP.DOC..(S)i o (N)o "_cp, killFileSent)) return;
  c.killFileSent = (killFileSent == "N" || killFileSent == "n") ? "N" : "Y";
  c.location = doorkit::ProperName(city) + " " + "  ";

  ScreenLine(s);
  ScreenColor(s, 14, 0);
  if (!IsYes(ScreenAsk(s, "¿Es correcta la información de arriba? (S)i, (N)o > "_cp))) return;
  ReplaceWholeFile(paths.nodeConfig, NodeConfigText(c));
  // An existing league directory (in any letter case) is the one wanted; one that cannot be made
  // shows at the first run that needs it.
  (void)platform::MakeDirectory(paths.leagueDir);
}

void RunHubSetup(LocalScreen& s, const LeaguePaths& paths) {
  for (;;) {
    ScreenTitle(s, 25);
    ScreenColor(s, 15, 0);
    ScreenLine(s, Indented(31, "InterBBS HUB Set-UP"));
    ScreenColor(s, 7, 0);
    ScreenLine(s);
    ScreenLine(s, Indented(19, "(V)er lista de sistemas que cuelgan del suyo"));
    ScreenLine(s, Indented(21, "(A)ñadir un sistema que cuelgue del suyo"_cp));
    ScreenLine(s, Indented(31, "(B)orrar un sistema"));
    ScreenLine(s, Indented(38, "(S)alir"));
    ScreenLine(s);
    const std::optional<std::string> choice = ScreenAsk(s, "Your Choice ? ");
    if (!choice) return;
    if (*choice == "v" || *choice == "V") {
      ViewDownlinks(s, paths);
    } else if (*choice == "a" || *choice == "A") {
      if (!AddDownlink(s, paths)) return;
    } else if (*choice == "b" || *choice == "B") {
      if (!DeleteDownlink(s, paths)) return;
    } else {
      return;
    }
  }
}

}  // namespace league
