#include "common/file_exists.h"

#include "doorkit/platform/files.h"

bool FEXIST(std::string_view name) { return platform::FileExists(name); }
