#include "game/session.h"

#include <unistd.h>
#include <cstdio>

#include "common/data_line.h"
#include "common/file_exists.h"
#include "doorkit/clock.h"
#include "doorkit/input.h"
#include "doorkit/kit_setup.h"
#include "doorkit/kit_text.h"
#include "doorkit/kit_text_set.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "doorkit/platform/console_notice.h"
#include "doorkit/platform/cp437.h"
#include "doorkit/watch_node.h"
#include "game/command_line.h"
#include "game/drop_file.h"
#include "game/file_failure.h"
#include "game/function_keys.h"
#include "game/game_wait.h"
#include "game/kit_config.h"
#include "game/menu.h"
#include "game/month_check.h"
#include "game/unfinished_game.h"

namespace game {

namespace {

using namespace doorkit;

constexpr std::string_view kNoGraphics = "Lo lamento, necesita gráficos ANSI para usar este programa."_cp;
constexpr std::string_view kLoading = "Espere, Cargando Quorvel"_cp;
constexpr std::string_view kNamePrompt = "Modo local detectado. Escriba su nombre completo "_cp;
constexpr std::string_view kFromHere = " de aquí"_cp;
constexpr std::string_view kStatusText =
    " Quorvel 2.2 Edicíon Español  [F1]=Salir [F2]=Colgar [F10]=Hablar    "_cp;

void FillLocalSession(SessionInfo& info, std::string_view dropPath, std::string_view userName,
                      std::string_view location) {
  info.dropPath = std::string(dropPath);
  info.userName = std::string(userName);
  info.location = std::string(location);
  info.baudText = "0 BAUD,N,8,1";
  info.comPort = "0";
  info.graphics = "1";
  info.minutesLeft = "60";
  info.connection.byHand = true;  // no drop file: the sysop is at the door's terminal
}

// The drop file's path as the log gives it: from the root.
std::string FullPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return std::string(path);
  return std::string(here) + "/" + std::string(path);
}

// The door's status when it cannot start for a caller it could tell so: for the BBS to log.
constexpr int kCannotStart = 1;
constexpr std::string_view kCannotStartLine = "Lo lamento, Quorvel no puede empezar ahora. Avise al sysop.";

// The drop file missing or of no known kind: the error on the local console; and where the
// caller's connection is known all the same, a line to the caller, who would otherwise wait on a
// silent line, and the error on standard error. Returns the program's status.
int CannotReadCaller(const CommandLine& line) {
  const std::string error = "ERROR: " + line.path + " not found or BBS type not recognized.";
  platform::ConnectionHint hint;
  hint.fromDoor32 = RecognizeDropFile(line.path) == DropKind::Door32Sys;
  const platform::ConnectionKind told = TellCallerBeforeStart(hint, kCannotStartLine);
  // On standard input and output the console would be the caller's terminal again.
  if (told != platform::ConnectionKind::Stdio) platform::ShowConsoleNotice("\r\n" + error + "\r\n");
  if (told == platform::ConnectionKind::None) return 0;
  std::fprintf(stderr, "%s\n", error.c_str());
  return kCannotStart;
}

// The command line and the drop file. False when the drop file is missing or of no known kind; the error has
// then been reported (status), also in the log, and the session is over.
bool ReadCaller(DoorKit& kit, SessionInfo& info, std::string_view commandTail, int& status) {
  const CommandLine line = ParseCommandLine(commandTail);
  info.irqNumber = line.irqNumber;
  if (line.setup) {
    FillLocalSession(info, "No File Name", "SYSOP", "Here");
    return true;
  }
  if (line.path.empty()) {
    FillLocalSession(info, "No file Name", "Unknown", "Nowhere");
    info.dropKind = DropKind::NoCommandLine;
    return true;
  }
  info.dropPath = line.givenPath;
  if (FEXIST(info.dropPath) && ReadDropFile(info)) return true;
  status = CannotReadCaller(line);
  LogFault(kit,
           "drop file " + FullPath(info.dropPath) +
               (FEXIST(info.dropPath) ? ": not a drop file of a known kind (by its name)" : ": not found"));
  return false;
}

// Where the session's caller came from, for the log's first line.
std::string DropFileText(const SessionInfo& info) {
  if (info.dropKind == DropKind::Unset) return "sysop's test session (SETUP)";
  if (info.dropKind == DropKind::NoCommandLine) return "local session";
  return "drop file " + FullPath(info.dropPath);
}

// The game has no plain-text mode.
[[noreturn]] void RefusePlainText(DoorKit& kit) {
  NoteEnding(kit, "refused: the caller's terminal has no ANSI");
  ClearScreen(kit);
  MoveCursor(kit, 1, 1);
  SendText(kit, kNoGraphics);
  while (WaitKey(kit) != "\r") {
  }
  ExitDoor(kit);
}

// The loading notice, and the name of a caller the BBS did not name.
void IdentifyCaller(GameSession& s) {
  DoorKit& kit = s.kit;
  ClearScreen(kit);
  SetColor(kit, 14, 0);
  MoveCursor(kit, 20, 1);
  SendText(kit, CenterText(kit, kLoading));
  if (s.info.userName == "Unknown") {
    // A name of nothing but blanks would be a blank player in the scores: it is asked again.
    std::string typed;
    // Control bytes are no part of a name: one made of nothing else is asked again as well.
    while (typed.find_first_not_of(' ') == std::string::npos) {
      ClearScreen(kit);
      SetColor(kit, 14, 0);
      MoveCursor(kit, 12, 1);
      int16_t length = 17;
      InputField(kit, kNamePrompt, typed, 14, 4, length);
      typed = WithoutControlBytes(typed);
    }
    ProperName(typed);
    s.playerKey = dataline::StorableText(typed);
    s.info.userName = typed;
    SetWatchCaller(kit, typed);
    kit.texts.statusName = s.info.userName + std::string(kFromHere);
  } else {
    std::string key = s.info.userName;
    while (!key.empty() && key.back() == ' ') key.pop_back();
    s.playerKey = dataline::StorableText(key);
    SetWatchCaller(kit, key);
    kit.texts.statusName = s.playerKey + " de " + s.info.location;
  }
}

}  // namespace

std::string DetectMultitasker() { return " (DOS)"; }

int RunDoor(GameSession& s, std::string_view commandTail) {
  DoorKit& kit = s.kit;
  // The game's files lie beside the program unless the session was given others (a test's).
  const std::string gameDir = s.files.dir.empty() ? ProgramDir() : s.files.dir;
  KeepNodeLog(kit, gameDir);
  try {
    if (int status = 0; !ReadCaller(kit, s.info, commandTail, status))
      return status;                         // no caller to play for
    s.multitaskerTag = DetectMultitasker();  // shown on the status row
    ProperName(s.info.userName);             // the name as the screens show it
    KitTexts texts = GameKitTexts(s.info, s.multitaskerTag);
    KitWords words;
    // The sysop's text set, when there is one: a damaged one leaves the English texts.
    if (const std::string problem =
            ApplyTextSet(gameDir + std::string(kTextSetFile), texts, words, s.info.userName);
        !problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
    }
    KitOptions options = GameKitOptions();
    if (DosDCQuery() == 1) options.multitasker = false;
    for (uint8_t key : {kF1, kF2, kF10}) TrapKey(kit, key);  // the sysop's keys the game handles
    kit.traps.handler = [&s](uint8_t scan) { OnTrappedKey(s, scan); };
    int16_t commMode = 0;  // the BBS's driver when there is one, else the port itself
    int16_t irq = static_cast<int16_t>(s.info.irqNumber);
    RecordGamesCutShort(s);
    kit.log.node = s.info.nodeNumber;
    kit.words = words;
    InitDoor(kit, texts, options, commMode, 2, irq, s.info.connection);
    LogSessionStart(kit, s.info.userName, DropFileText(s.info));
    kit.chatBlocked = true;                    // the game has a chat of its own
    OfferLocalScreen(kit, s.info.nodeNumber);  // the sysop may watch from any terminal
    // No time slice to give up to anyone but the operating system, which takes it anyway.
    if (kit.emulation == Emulation::Plain) RefusePlainText(kit);
    IdentifyCaller(s);  // the name the caller's scores are kept under
    kit.texts.statusRow24 = std::string(kStatusText) + s.multitaskerTag;
    if (s.files.dir.empty()) s.files = MakeGameFiles(gameDir);
    const ConfigResult config = ReadConfig(s.files, KitWaitStep(kit));
    if (!config.ok()) EndOnFileFailure(kit, config.reason());
    s.config = *config;
    s.month = MonthOfDate(platform::DateText(*kit.bios)).value_or(MonthInfo{});  // its name and days
    CheckMonth(kit, s.files);  // a new month closes the old one first
    RunMainMenu(s);            // until the caller goes back to the BBS
  } catch (const DoorExit&) {
    LogSessionEnd(kit);
  }
  return 0;
}

}  // namespace game
