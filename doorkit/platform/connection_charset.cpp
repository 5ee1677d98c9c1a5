// The caller's character set as a layer over any connection kind: above the telnet filter (which
// escapes and unescapes 0xFF on the wire), below the kit (which speaks code page 437 only).
#include <algorithm>
#include <array>
#include <utility>

#include "doorkit/platform/caller_charset.h"
#include "doorkit/platform/connection.h"
#include "doorkit/platform/wait.h"

namespace platform {
namespace {

class CharsetConnection final : public Connection {
 public:
  CharsetConnection(std::unique_ptr<Connection> raw, CallerCharset charset, bool avatar,
                    std::string typedAhead)
      : raw_(std::move(raw)), utf8_(charset == CallerCharset::Utf8), typedAhead_(std::move(typedAhead)) {
    encoder_.avatar = avatar;
  }

  void Send(std::string_view bytes) override {
    if (!utf8_) {
      raw_->Send(bytes);
      return;
    }
    scratch_.clear();
    EncodeForCaller(encoder_, bytes, scratch_);
    raw_->Send(scratch_);
  }
  void Flush() override { raw_->Flush(); }

  bool InputWaiting() override {
    Fill();
    return readyPos_ < ready_.size();
  }
  int ReadByte() override {
    Fill();
    if (readyPos_ >= ready_.size()) return -1;
    return static_cast<uint8_t>(ready_[readyPos_++]);
  }
  void FlushInput() override {
    ready_.clear();
    readyPos_ = 0;
    typedAhead_.clear();
    decoder_ = Utf8Decoder{};
    raw_->FlushInput();
  }
  // Keys already translated are the caller's still: the carrier counts as lost after them.
  bool CarrierLost() override { return readyPos_ >= ready_.size() && raw_->CarrierLost(); }
  void SetDtr(bool high) override { raw_->SetDtr(high); }
  void Close() override { raw_->Close(); }
  int InputDescriptor() const override { return raw_->InputDescriptor(); }
  bool IsBbsDriver() const override { return raw_->IsBbsDriver(); }
  void TakeArrived() override { raw_->TakeArrived(); }
  bool InputHeld() const override {
    return readyPos_ < ready_.size() || typedAheadPos_ < typedAhead_.size() || raw_->InputHeld();
  }
  int CarrierCheckMs() const override { return raw_->CarrierCheckMs(); }

 private:
  void Accept(uint8_t b) {
    decoded_.clear();
    if (utf8_) {
      DecodeFromCaller(decoder_, b, decoded_);
    } else {
      decoded_ += static_cast<char>(b);
    }
    for (const char c : decoded_) {
      if (!EnterFoldDrops(fold_, static_cast<uint8_t>(c))) ready_ += c;
    }
  }

  // Translates received bytes until one key byte is ready or nothing more is waiting; the rest
  // stays below, where FlushInput still finds it.
  void Fill() {
    if (readyPos_ < ready_.size()) return;
    ready_.clear();
    readyPos_ = 0;
    while (ready_.empty() && typedAheadPos_ < typedAhead_.size()) {
      Accept(static_cast<uint8_t>(typedAhead_[typedAheadPos_++]));
    }
    if (typedAheadPos_ >= typedAhead_.size()) {
      typedAhead_.clear();
      typedAheadPos_ = 0;
    }
    while (ready_.empty() && raw_->InputWaiting()) {
      const int b = raw_->ReadByte();
      if (b < 0) break;
      Accept(static_cast<uint8_t>(b));
    }
  }

  std::unique_ptr<Connection> raw_;
  bool utf8_;
  Utf8Encoder encoder_;
  Utf8Decoder decoder_;
  EnterFold fold_;
  std::string typedAhead_;
  std::size_t typedAheadPos_ = 0;
  std::string ready_;  // translated input, from readyPos_ on
  std::size_t readyPos_ = 0;
  std::string decoded_;
  std::string scratch_;
};

}  // namespace

CharsetProbeResult ProbeCallerCharset(Connection& raw, BiosClock& clock, int timeoutMs) {
  constexpr int kStepMs = 55;
  raw.Send(kCharsetProbe);
  raw.Flush();
  PositionReports reports;
  const int64_t start = MsOfDay(clock.Now());
  for (;;) {
    while (reports.count < 2 && raw.InputWaiting()) {
      const int b = raw.ReadByte();
      if (b < 0) break;
      ScanPositionReports(reports, static_cast<uint8_t>(b));
    }
    if (reports.count >= 2 || raw.CarrierLost()) break;
    const int64_t waited = MsSince(clock, start);
    if (waited >= timeoutMs) break;
    const std::array<int, 1> fds = {raw.InputDescriptor()};
    WaitReady(clock, fds, static_cast<int>(std::min<int64_t>(kStepMs, timeoutMs - waited)));
  }
  FinishPositionReports(reports);
  raw.Send(kCharsetProbeErase);
  raw.Flush();
  return CharsetProbeResult{CharsetOfReports(reports), std::move(reports.kept)};
}

std::unique_ptr<Connection> WithCallerCharset(std::unique_ptr<Connection> raw, CallerCharset charset,
                                              bool avatar, std::string typedAhead) {
  return std::make_unique<CharsetConnection>(std::move(raw), charset, avatar, std::move(typedAhead));
}

}  // namespace platform
