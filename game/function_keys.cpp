#include "game/function_keys.h"

#include "doorkit/kit_setup.h"
#include "doorkit/node_log.h"
#include "doorkit/output.h"
#include "game/chat.h"
#include "game/session.h"

namespace game {

void OnTrappedKey(GameSession& s, uint8_t scan) {
  switch (scan) {
    case kF1:
      doorkit::NoteEnding(s.kit, "returned to the BBS by the sysop (F1)");
      doorkit::ExitDoor(s.kit);
    case kF2:
      doorkit::NoteEnding(s.kit, "hung up by the sysop (F2)");
      doorkit::HangUp(s.kit);
      // In a local session there is no line to hold low: the message is drawn before the end.
      doorkit::FlushOutput(s.kit);
      doorkit::ExitDoor(s.kit);
    case kF10:
      // The kit re-arms the key when the chat returns or leaves for the look-up.
      RunChat(s.kit, s.round, s.lookUpRunning);
      break;
    default:
      break;
  }
}

}  // namespace game
