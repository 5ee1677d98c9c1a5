// The file-exists test of both programs: true for a regular file whose name is found without
// regard to letter case in every component of the path; directories do not count.
#pragma once

#include <string_view>

bool FEXIST(std::string_view name);
