#!/usr/bin/env bash
# Fails when a test that starts threads of its own lacks the "threads" label, which is what puts
# it under ThreadSanitizer (quillon_add_test's THREADED sources in tests/CMakeLists.txt). The
# tests without the label are run once more with a small preloaded library that notes every test
# in whose process a std::thread starts (a thread created through libstdc++: ours, or a C++
# library's; FFmpeg's and Qt's own threads are not counted).
# Usage: check-thread-labels.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -shared -fPIC -O2 -o "$work/notice.so" -x c - -ldl <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The test this process runs, from its --gtest_filter argument; empty for other programs. */
static void testName(char* name, size_t size) {
  name[0] = 0;
  int fd = open("/proc/self/cmdline", O_RDONLY);
  if (fd < 0) return;
  static char args[65536];
  ssize_t got = read(fd, args, sizeof args - 1);
  close(fd);
  if (got <= 0) return;
  args[got] = 0;
  for (char* arg = args; arg < args + got; arg += strlen(arg) + 1)
    if (strncmp(arg, "--gtest_filter=", 15) == 0) {
      strncpy(name, arg + 15, size - 2);
      name[size - 2] = 0;
      strcat(name, "\n");
      return;
    }
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static int noted;
  if (!real) real = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
  Dl_info caller;
  if (!__atomic_exchange_n(&noted, 1, __ATOMIC_RELAXED)) {
    const char* log = getenv("QUILLON_THREAD_LOG");
    char name[512];
    if (log && dladdr(__builtin_return_address(0), &caller) && caller.dli_fname &&
        strstr(caller.dli_fname, "libstdc++")) {
      testName(name, sizeof name);
      int fd = name[0] ? open(log, O_WRONLY | O_APPEND | O_CREAT, 0644) : -1;
      if (fd >= 0) {
        (void)!write(fd, name, strlen(name));
        close(fd);
      }
    } else {
      noted = 0;  /* not one of ours: keep looking */
    }
  }
  return real(thread, attr, start, arg);
}
C

# The tests' own failures are the suite's to report; only the threads they start count here.
QUILLON_THREAD_LOG="$work/log" LD_PRELOAD="$work/notice.so" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir "$build" --label-exclude '^(player|threads)$' --parallel "$(nproc)" >/dev/null 2>&1 || true
if [ -s "$work/log" ]; then
  echo "These tests start threads but are not labelled threads (list their sources as THREADED):"
  sort -u "$work/log"
  exit 1
fi
