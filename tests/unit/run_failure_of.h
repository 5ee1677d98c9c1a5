// The league's tests ask which error number an operation fails with.
#pragma once

#include <functional>

#include "league/run_failure.h"

namespace leaguetest {

// The error number f fails with, or 0 when it runs through.
inline int FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const league::RunFailure& failure) {
    return failure.number;
  }
  return 0;
}

}  // namespace leaguetest
