#include "game/kit_config.h"

#include <string>

#include "doorkit/platform/cp437.h"

namespace game {

doorkit::KitTexts GameKitTexts(const SessionInfo& info, std::string_view multitaskerTag) {
  doorkit::KitTexts t;
  const std::string crlf = "\r\n";
  t[1] = "\f" + crlf + crlf + "Sysop Chat Mode Entered...";
  t[2] = std::string("■ ESC to End Chat Mode"_cp) + crlf;
  t[3] = crlf + "Hello " + info.userName + ", this is the Sysop." + crlf;
  t[4] = "";
  t[5] = "";
  t[6] = crlf + crlf + "Sysop Chat Mode Ended." + crlf;
  t[7] = crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
  t[8] = crlf + "**** User inactivity timeout, Hanging Up...";
  t[9] = "ERROR: ";
  t[10] =
      "\f"
      "Press S to Stop or P to Pause" +
      crlf;
  t[11] =
      "\f"
      "Press P to Pause" +
      crlf;
  t[12] = "P";
  t[13] = "S";
  t[14] = " Hanging Up...";
  t[15] = "No Carrier, Communication Lost.";
  t[16] = crlf + crlf + "Data file not found." + crlf;
  t[17] = "  Returning to BBS...";
  t[18] = "Exceeded  ";
  t[19] = crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
  t[20] = "More Y/n? ";
  t[21] = "Y";
  t[22] = "N";
  t[23] = std::string(12, '\b');
  t[24] =
      " Tolv Software, Inc.   [F1]=Exit  [F2]=Hang Up  [F10]=Chat             " + std::string(multitaskerTag);
  t[25] = " Paused   ";
  t[26] = crlf + "The Sysop has shelled to DOS...";
  t[27] = "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door";
  t[28] = crlf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  t[29] = crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
  t[30] = info.userName;
  t[31] = info.location;
  t[32] = info.baudText;
  t[33] = info.comPort;
  t[34] = info.graphics;
  t[35] = info.minutesLeft;
  t[36] = "Local Mode";
  t[37] = " Min. ";
  return t;
}

doorkit::KitOptions GameKitOptions() {
  doorkit::KitOptions o{};
  const int16_t values[doorkit::kOptionCount] = {
      55,   // 1 ticks DTR is held low at a hang-up
      15,   // 2 seconds of a pause in a file display
      300,  // 3 inactivity limit, seconds
      18,   // 4 ticks after the carrier-loss message
      72,   // 5 ticks after the missing-file message
      23,   // 6 last row of the text window
      1,    // 7 watch the carrier
      48,   // 8 status rows: black on cyan
      1,    // 9 clock running
      0,    // 10 not read by the kit
      5,    // 11 row of the shell's prompt
      0,    // 12 the sysop's exit keys stay off
      120,  // 13 seconds left that bring the warning
      1,    // 14 the sysop's time keys work
      0,    // 15 screen disturbed by the kit's chat or shell
      0,    // 16 the kit's chat blocked: set right after start-up
      1,    // 17 draw the status rows
      55,   // 18 column of the connection text
      1,    // 19 AVATAR drawn on the local screen
      1,    // 20 cooperate with the multitasker
  };
  for (int n = 1; n <= doorkit::kOptionCount; ++n) o[static_cast<std::size_t>(n)] = values[n - 1];
  return o;
}

}  // namespace game
