#include "doorkit/platform/connection_kinds.h"

namespace platform {
namespace {

// A local session: the caller is the sysop at the console, so nothing goes out and nothing comes in.
class NoneConnection final : public Connection {
 public:
  void Send(std::string_view) override {}
  void Flush() override {}
  bool InputWaiting() override { return false; }
  int ReadByte() override { return -1; }
  void FlushInput() override {}
  bool CarrierLost() override { return false; }
  void SetDtr(bool) override {}
  void Close() override {}
  int InputDescriptor() const override { return -1; }
};

}  // namespace

std::unique_ptr<Connection> MakeNoneConnection() { return std::make_unique<NoneConnection>(); }

}  // namespace platform
