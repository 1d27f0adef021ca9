// A file descriptor owned: closed on every path, once.
#pragma once

#include <unistd.h>

struct Descriptor {
  int fd = -1;  // -1: none
  Descriptor() = default;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};
