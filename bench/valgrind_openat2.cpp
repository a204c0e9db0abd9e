// Preloaded (LD_PRELOAD) into a program that valgrind runs, for its instructions to be counted on
// the path it takes on the machine: valgrind before 3.21 refuses openat2 (ENOSYS), so the host's
// walk to a file would never reach a folder again in one call and would walk it whole each time.
// This library's syscall() answers openat2 with openat of the same flags and mode (RESOLVE_*
// not enforced: for benchmarks on folders without links only) and passes every other call on.
// Never linked into anything; bench_files --callgrind preloads it.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cstdarg>

extern "C" __attribute__((visibility("default"))) long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& x : a) x = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2) {
    const auto* how = reinterpret_cast<const open_how*>(a[2]);
    return ::openat(static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1]), static_cast<int>(how->flags),
                    static_cast<mode_t>(how->mode));
  }
  using Syscall = long (*)(long, ...);
  static const auto next = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
