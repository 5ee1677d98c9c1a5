#include "league/directory_listing.h"

#include <dirent.h>

#include "doorkit/kit_text.h"
#include "doorkit/platform/files.h"
#include "league/league_files.h"

namespace league {

DirectoryListing ListDirectory(std::string_view dir) {
  DirectoryListing listing;
  listing.dir = std::string(dir);
  const std::string found = platform::FindExisting(dir).value_or(std::string(dir));
  DIR* d = ::opendir(found.empty() ? "." : found.c_str());
  if (d == nullptr) return listing;
  listing.dir = found;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.exact.insert(name);
    const auto [at, added] = listing.names.emplace(doorkit::UpperAscii(name), name);
    if (!added && name < at->second) at->second = name;
  }
  ::closedir(d);
  return listing;
}

std::optional<std::string> FindListed(const DirectoryListing& listing, std::string_view name) {
  if (listing.exact.count(std::string(name)) != 0) return InDirectory(listing.dir, name);
  const auto at = listing.names.find(doorkit::UpperAscii(name));
  if (at == listing.names.end()) return std::nullopt;
  return InDirectory(listing.dir, at->second);
}

void ForgetListed(DirectoryListing& listing, std::string_view name) {
  const auto at = listing.names.find(doorkit::UpperAscii(name));
  if (at == listing.names.end()) return;
  listing.exact.erase(at->second);
  listing.exact.erase(std::string(name));
  listing.names.erase(at);
}

}  // namespace league
