// Shared parts of the fuzz targets; see fuzz_support.h.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void FuzzCheck(bool condition, const char* expectation) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", expectation);
  std::abort();
}

namespace {

// Times one call of body on the steady clock, so changes to the wall clock do not distort it;
// body's return goes to *result, and the elapsed time comes back truncated to whole milliseconds.
std::chrono::milliseconds timeOf(const uint8_t* data, size_t size, int (*body)(const uint8_t*, size_t), int* result) {
  const auto started = std::chrono::steady_clock::now();
  *result = body(data, size);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

void reportSlow(const uint8_t* data, size_t size, std::chrono::milliseconds took) {
  uint64_t hash = 14695981039346656037u;  // FNV-1a over the input, to name the kept file
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211u;
  char name[64];
  // The name holds the duration and the 16-hex-digit hash, so keeping the same input again at the
  // same duration reuses one file name.
  std::snprintf(name, sizeof name, "slow-%lldms-%016llx", static_cast<long long>(took.count()),
                static_cast<unsigned long long>(hash));
  std::fprintf(stderr, "slow input (%zu bytes): %s\n", size, name);
  const char* directory = std::getenv("QM_FUZZ_SLOW_DIR");
  // Without the variable, the line on standard error is the whole report; a file that cannot be
  // opened is skipped without a word.
  if (!directory) return;
  if (FILE* kept = std::fopen((std::string(directory) + "/" + name).c_str(), "wb")) {
    std::fwrite(data, 1, size, kept);
    std::fclose(kept);
  }
}

}  // namespace

int RunTimed(const uint8_t* data, size_t size, int (*body)(const uint8_t* data, size_t size)) {
  int result = 0;
  if (timeOf(data, size, body, &result) <= SlowInput) return result;
  // This second run's result is the one returned, and only its duration decides whether the input
  // is reported.
  const std::chrono::milliseconds again = timeOf(data, size, body, &result);
  if (again > SlowInput) reportSlow(data, size, again);
  return result;
}
