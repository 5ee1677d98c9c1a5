// A stand-in program for the tests of faked time: prints the wall clock and the monotonic clock,
// sleeps in poll() for the milliseconds given, and prints both again, one line each:
//   <CLOCK_REALTIME seconds> <CLOCK_MONOTONIC seconds>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void PrintClocks() { std::printf("%.3f %.3f\n", Seconds(CLOCK_REALTIME), Seconds(CLOCK_MONOTONIC)); }

}  // namespace

int main(int argc, char** argv) {
  const int ms = argc > 1 ? std::atoi(argv[1]) : 0;
  PrintClocks();
  poll(nullptr, 0, ms);
  PrintClocks();
  return 0;
}
