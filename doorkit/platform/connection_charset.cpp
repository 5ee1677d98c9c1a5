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

constexpr int kProbeStepMs = 55;
constexpr std::size_t kMostHeld = 64 * 1024;  // output held for an unanswered probe before it is waited for

// Reads the probe's answers off raw, as far as they have come; the caller's other bytes are kept.
void ReadProbeAnswers(Connection& raw, PositionReports& reports) {
  while (reports.count < 2 && raw.InputWaiting()) {
    const int b = raw.ReadByte();
    if (b < 0) break;
    ScanPositionReports(reports, static_cast<uint8_t>(b));
  }
}

class CharsetConnection final : public Connection {
 public:
  CharsetConnection(std::unique_ptr<Connection> raw, CallerCharset charset, bool avatar,
                    std::string typedAhead, bool explicitColours)
      : raw_(std::move(raw)),
        utf8_(charset == CallerCharset::Utf8),
        explicitColours_(explicitColours),
        typedAhead_(std::move(typedAhead)) {
    encoder_.avatar = avatar;
  }
  // The character set still to be found: the probe goes out now, and until its answers have come
  // (or timeoutMs of clock's time has passed) the output from its first glyph byte on is held and
  // no key is handed out.
  CharsetConnection(std::unique_ptr<Connection> raw, BiosClock& clock, int timeoutMs, bool explicitColours)
      : raw_(std::move(raw)), utf8_(false), explicitColours_(explicitColours), clock_(&clock) {
    raw_->Send(kCharsetProbe);
    raw_->Send(kCharsetProbeErase);
    raw_->Flush();
    probeStart_ = MsOfDay(clock.Now());
    probeMs_ = timeoutMs;
  }

  void Send(std::string_view bytes) override {
    if (clock_) {
      // ASCII is the same bytes in either set: what comes before the first glyph byte goes out
      // now (a notice shown while the answers are awaited), the rest waits for them.
      if (held_.empty()) {
        std::size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<uint8_t>(bytes[ascii]) < 0x80) ++ascii;
        raw_->Send(bytes.substr(0, ascii));
        bytes.remove_prefix(ascii);
      }
      held_ += bytes;
      if (held_.size() > kMostHeld) SettleCharset(probeMs_, 0);
      return;
    }
    if (!utf8_) {
      raw_->Send(bytes);
      return;
    }
    std::string_view cp437 = bytes;
    if (explicitColours_ && (!colours_.sequence.empty() || bytes.find('\x1b') != std::string_view::npos)) {
      coloured_.clear();
      MakeColoursExplicit(colours_, bytes, coloured_);
      cp437 = coloured_;
    }
    scratch_.clear();
    EncodeForCaller(encoder_, cp437, scratch_);
    raw_->Send(scratch_);
  }
  void Flush() override { raw_->Flush(); }

  bool InputWaiting() override {
    if (clock_ && !Settled()) return false;
    Fill();
    return readyPos_ < ready_.size();
  }
  int ReadByte() override {
    if (clock_ && !Settled()) return -1;
    Fill();
    if (readyPos_ >= ready_.size()) return -1;
    return static_cast<uint8_t>(ready_[readyPos_++]);
  }
  // The probe's answers are no input to throw away: they are waited for first.
  void FlushInput() override {
    if (clock_) SettleCharset(probeMs_, 0);
    ready_.clear();
    readyPos_ = 0;
    typedAhead_.clear();
    decoder_ = Utf8Decoder{};
    keys_ = Cp437Keys{};
    raw_->FlushInput();
  }
  // Keys already translated are the caller's still: the carrier counts as lost after them.
  bool CarrierLost() override { return readyPos_ >= ready_.size() && raw_->CarrierLost(); }
  void SetDtr(bool high) override { raw_->SetDtr(high); }
  void Close() override {
    if (clock_) {
      ReadProbeAnswers(*raw_, reports_);
      Decide(CharsetOfReports(reports_));
    }
    // The colours were the PC's: the terminal goes back to its own for whatever comes after.
    if (utf8_ && explicitColours_ && !closed_) raw_->Send(kTerminalReset);
    closed_ = true;
    raw_->Close();
  }
  int InputDescriptor() const override { return raw_->InputDescriptor(); }
  bool IsBbsDriver() const override { return raw_->IsBbsDriver(); }
  void TakeArrived() override { raw_->TakeArrived(); }
  // While the probe's answers are awaited nothing is handed out (SettleCharset waits for them).
  bool InputHeld() const override {
    if (clock_) return false;
    return readyPos_ < ready_.size() || typedAheadPos_ < typedAhead_.size() || raw_->InputHeld();
  }
  int CarrierCheckMs() const override { return raw_->CarrierCheckMs(); }

  CallerCharset SettleCharset(int waitMs, int spareMs) override {
    if (!clock_) return utf8_ ? CallerCharset::Utf8 : CallerCharset::Cp437;
    const int64_t start = MsOfDay(clock_->Now());
    for (;;) {
      if (Settled(spareMs)) break;
      const int64_t left = std::min<int64_t>(probeMs_ - spareMs - MsSince(*clock_, probeStart_),
                                             waitMs - MsSince(*clock_, start));
      if (left <= 0) return CallerCharset::Auto;
      const std::array<int, 1> fds = {raw_->InputDescriptor()};
      WaitReady(*clock_, fds, static_cast<int>(std::min<int64_t>(kProbeStepMs, left)));
    }
    return utf8_ ? CallerCharset::Utf8 : CallerCharset::Cp437;
  }

 private:
  // The probe's answers as far as they have come, and the character set once they are both there,
  // the caller is gone or the probe's time is over (but for spareMs).
  bool Settled(int spareMs = 0) {
    ReadProbeAnswers(*raw_, reports_);
    const int64_t waited = MsSince(*clock_, probeStart_);
    if (reports_.count < 2 && !raw_->CarrierLost() && waited < probeMs_ - spareMs) return false;
    Decide(CharsetOfReports(reports_));
    return true;
  }

  // The character set found: what the caller typed meanwhile comes first, and the output held
  // goes out in that set.
  void Decide(CallerCharset charset) {
    clock_ = nullptr;
    utf8_ = charset == CallerCharset::Utf8;
    FinishPositionReports(reports_);
    typedAhead_ = std::move(reports_.kept);
    typedAheadPos_ = 0;
    reports_ = PositionReports{};
    std::string held = std::move(held_);
    held_.clear();
    if (!held.empty()) {
      Send(held);
      raw_->Flush();
    }
  }

  void Accept(uint8_t b) {
    decoded_.clear();
    if (utf8_) {
      DecodeFromCaller(decoder_, b, decoded_);
    } else {
      KeepCp437Key(keys_, b, decoded_);
    }
    KeepDecoded();
  }

  // The decoded bytes as keys, but for those the Enter fold drops.
  void KeepDecoded() {
    for (const char c : decoded_) {
      if (!EnterFoldDrops(fold_, static_cast<uint8_t>(c))) ready_ += c;
    }
  }

  // Translates received bytes until one key byte is ready or nothing more is waiting; the rest
  // stays below, where FlushInput still finds it. A lead byte with nothing after it is its glyph.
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
    if (ready_.empty() && keys_.lead != 0) {
      decoded_.clear();
      EndCp437Key(keys_, decoded_);
      KeepDecoded();
    }
  }

  std::unique_ptr<Connection> raw_;
  bool utf8_;
  bool explicitColours_;
  bool closed_ = false;
  Utf8Encoder encoder_;
  Utf8Decoder decoder_;
  Cp437Keys keys_;
  ExplicitColours colours_;
  EnterFold fold_;
  std::string typedAhead_;
  std::size_t typedAheadPos_ = 0;
  std::string ready_;  // translated input, from readyPos_ on
  std::size_t readyPos_ = 0;
  std::string decoded_;
  std::string scratch_;
  std::string coloured_;
  // While the probe is unanswered: the clock it is timed by (null once the set is found), when it
  // went out, how long it may take, the answers so far and the output held.
  BiosClock* clock_ = nullptr;
  int64_t probeStart_ = 0;
  int probeMs_ = 0;
  PositionReports reports_;
  std::string held_;
};

}  // namespace

std::unique_ptr<Connection> WithCallerCharset(std::unique_ptr<Connection> raw, CallerCharset charset,
                                              bool avatar, std::string typedAhead, bool explicitColours) {
  return std::make_unique<CharsetConnection>(std::move(raw), charset, avatar, std::move(typedAhead),
                                             explicitColours);
}

std::unique_ptr<Connection> WithCharsetProbe(std::unique_ptr<Connection> raw, BiosClock& clock,
                                             bool explicitColours, int timeoutMs) {
  return std::make_unique<CharsetConnection>(std::move(raw), clock, timeoutMs, explicitColours);
}

}  // namespace platform
