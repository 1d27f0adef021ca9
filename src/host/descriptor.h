// A file descriptor owned: closed on every path, once. Moving hands the descriptor on; release()
// gives it up without closing it.
#pragma once

#include <unistd.h>

struct Descriptor {
  int fd = -1;  // -1: none
  Descriptor() = default;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd = other.release();
    }
    return *this;
  }
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int release() {
    const int released = fd;
    fd = -1;
    return released;
  }
};
