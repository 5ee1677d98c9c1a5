// A kit started in-process for a fuzz target: a driven clock (every wait moves it on instead of
// sleeping), a headless console and, when given, a connection of the target's.
#pragma once

#include <memory>

#include "doorkit/kit_setup.h"
#include "doorkit/platform/bios_clock.h"
#include "doorkit/platform/console.h"
#include "game/kit_config.h"

namespace fuzzkit {

inline const platform::LocalDateTime kStart{2026, 12, 10, 12, 0, 0, 0};

// The caller's bytes as the input gives them; once they are all read the carrier is lost, so
// that every session ends when its input does.
class InputConnection final : public platform::Connection {
 public:
  explicit InputConnection(std::string_view bytes) : bytes_(bytes) {}
  void Send(std::string_view) override {}
  void Flush() override {}
  bool InputWaiting() override { return pos_ < bytes_.size(); }
  int ReadByte() override { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : -1; }
  void FlushInput() override {}  // nothing typed ahead is lost: the input goes on
  bool CarrierLost() override { return pos_ >= bytes_.size(); }
  void SetDtr(bool) override {}
  void Close() override {}
  int InputDescriptor() const override { return -1; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// A local kit of the sysop's own, for the pieces of the game that draw as they work.
inline void StartLocalKit(doorkit::DoorKit& kit) {
  doorkit::AttachPlatform(kit, std::make_unique<platform::DrivenClock>(kStart), nullptr,
                          platform::MakeHeadlessConsole());
  game::SessionInfo info;
  info.userName = "Fuzz";
  info.comPort = "0";
  info.graphics = "1";
  info.minutesLeft = "60";
  info.connection.byHand = true;
  int16_t commMode = 0, irq = 0;
  doorkit::InitDoor(kit, game::GameKitTexts(info, " (DOS)"), game::GameKitOptions(), commMode, 2, irq,
                    info.connection);
}

}  // namespace fuzzkit
