// Any byte stream, any window: the interpreter must keep its cursor in the window and never touch
// a cell outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doorkit/local_ansi.h"
#include "doorkit/platform/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const platform::Cell untouched{'.', 0x07};
  platform::VideoMemory video;
  video.cells.fill(untouched);
  doorkit::LocalAnsi a;
  a.video = &video;
  doorkit::ResetLocalScreen(a, 25);
  a.avatarEnabled = (data[0] & 1) != 0;
  // The window's corners come from the input, impossible ones included.
  doorkit::SetLocalWindow(a, data[1] % 82, data[2] % 27, data[3] % 82, data[4] % 27);
  doorkit::LocalPutText(a, std::string_view(reinterpret_cast<const char*>(data + 5), size - 5));

  if (a.column < a.windowLeft || a.column > a.windowRight || a.row < a.windowTop || a.row > a.windowBottom) {
    std::abort();
  }
  for (int r = 1; r <= platform::kScreenRows; ++r) {
    for (int c = 1; c <= platform::kScreenColumns; ++c) {
      const bool inside = r >= a.windowTop && r <= a.windowBottom && c >= a.windowLeft && c <= a.windowRight;
      if (!inside && !(video.At(r, c) == untouched)) std::abort();
    }
  }
  return 0;
}
