// Any bytes as a data file: the item reader ends, every item is a piece of the input, and what the
// writer makes of an item reads back as the writer promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/data_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  dataline::ItemCursor cursor{text};
  std::string item;
  std::size_t items = 0;
  std::size_t lastPos = 0;
  while (dataline::NextItem(cursor, item)) {
    if (item.size() > size || cursor.pos > size) __builtin_trap();
    if (text.find(item) == std::string_view::npos) __builtin_trap();
    // Each item moves on, except the one empty item a trailing comma owes.
    if (cursor.pos == lastPos && !item.empty()) __builtin_trap();
    lastPos = cursor.pos;
    if (++items > size + 1) __builtin_trap();

    const std::string line =
        dataline::DataLine({dataline::TextItem(item), dataline::NumberItem(static_cast<int64_t>(items))});
    const auto back = dataline::SplitItems(std::string_view(line).substr(0, line.size() - 2));
    if (back.size() != 2 || back[0] != dataline::StorableText(item)) __builtin_trap();
    if (dataline::Int32Item(back[1]) != static_cast<int32_t>(items)) __builtin_trap();
  }
  return 0;
}
