// Compiled against one target's include directories with one header of the project: it builds
// only when that target may include that header.
#include QV_PROBE_HEADER
