// The file primitives of the host, written once: an owned descriptor, whole reads and writes, a
// folder synced, private folders made with their parents, a new file written whole through an
// unnamed temporary. Every descriptor the host opens is a Descriptor; nothing else closes one.
//
// A new file is written into an unnamed file (O_TMPFILE), synced, and linked under its name, which
// fails rather than replace an existing file; then the directory is synced. Where the file system
// has no unnamed files, a hidden temporary file ending in .tmp (never .ics, which readers list)
// takes its place. TERM, INT and HUP are held (blocked for the calling thread) while a file is
// written, and delivered afterwards, so that they never end a run with a temporary file or a file
// not yet durable; a caller whose work spans more than one file holds them longer (held_signals.h).
// A failure is told as one line, "PATH: reason" (FileFailure).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

// A file descriptor owned: closed on every path, once. Moving hands the descriptor on; release()
// gives it up without closing it.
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
  // 0, or close's errno (the descriptor is gone either way).
  int Close() {
    const int error = fd >= 0 && ::close(fd) != 0 ? errno : 0;
    fd = -1;
    return error;
  }
  int release() {
    const int released = fd;
    fd = -1;
    return released;
  }
};

// "PATH: reason" for the errno error at path: the system's reason, or, for a symbolic link that
// points nowhere (which a missing file or a failed mkdir would hide), where it points.
std::string FileFailure(const std::string& path, int error);

// Writes all of content at descriptor's offset, again after an interruption; false with errno
// set (EIO for a write that wrote nothing) when it cannot.
bool WriteAll(int descriptor, std::string_view content);

// Appends what descriptor holds from its start (read with pread, whatever its offset) to
// *content, again after an interruption; false with errno set when it cannot be read.
bool ReadAll(int descriptor, std::string* content);

// 0, or the errno of opening or syncing directory.
int SyncDirectory(const std::string& directory);

// A directory made by MakePrivateDirectories: its path, and what lstat said of it just after.
struct MadeDirectory {
  std::string path;
  struct stat status;
};

// Makes path with mode 0700 unless it is a directory already, and each missing parent as mkdir -p
// does, but never home nor above it (a missing home fails; empty: no such bound), each made
// directory synced in its parent. *made (when not null) gets each directory made, shallowest
// first, also when a later step fails. False with *failure ("PATH: reason") when it cannot.
bool MakePrivateDirectories(const std::string& path, const std::string& home, std::vector<MadeDirectory>* made,
                            std::string* failure);

// What WriteUnnamedFile answers when the file system has no unnamed files, or the process cannot
// give one a name: no errno is negative.
constexpr int NoUnnamedFiles = -1;

// Writes content into an unnamed file of the directory folder (O_TMPFILE), which nothing can see
// and which goes with the process however it ends, and names it name once it is whole and synced,
// never replacing a file; *identity: what fstat says of it. 0, an errno (EEXIST: name exists
// already), or NoUnnamedFiles (also while SetUnnamedFiles(false) holds). The directory is not
// synced.
int WriteUnnamedFile(int folder, const char* name, const std::string& content, struct stat* identity);

// Writes content as the new file name in directory, whole or not at all, never replacing a file,
// and syncs the directory; *identity (when not null): what fstat says of the file written.
// Returns 0 or the errno of the step that failed (EEXIST: name exists already). The signals are
// held until the file is durable or gone.
int WriteNewFile(const std::string& directory, const std::string& name, const std::string& content,
                 struct stat* identity = nullptr);

// Test seam: false writes every new file through a named temporary, as on a file system without
// unnamed files; true (the default) uses unnamed files where the file system has them.
void SetUnnamedFiles(bool use);
