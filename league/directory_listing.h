// A directory's names read once, for a step that looks up many names in it: a hub looks for each
// downlink's received files under 99 numbers, and a miss of a name looked up on its own costs a
// reading of the whole directory (the name is found without regard to letter case). Files that
// arrive after the reading are taken by the next run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace league {

struct DirectoryListing {
  std::string dir;
  // Each entry's name with "a"-"z" upper-cased, to its name as it is; where several names fold to
  // the same and none is the name looked up, the smallest by byte order (as a single look-up takes
  // it).
  std::unordered_map<std::string, std::string> names;
  std::unordered_set<std::string> exact;
};

// The entries of dir of every kind, as a single look-up finds them: whoever takes one opens it as
// it would a name looked up on its own (a received file without following a link, say). An empty
// listing when dir cannot be read (every look-up then misses, as a single look-up in it would).
DirectoryListing ListDirectory(std::string_view dir);

// The full path of name in the listing, found without regard to letter case, the exact name first.
std::optional<std::string> FindListed(const DirectoryListing& listing, std::string_view name);

// Takes name out of the listing once the step has deleted its file.
void ForgetListed(DirectoryListing& listing, std::string_view name);

}  // namespace league
