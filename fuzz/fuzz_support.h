// What the fuzz targets share: their entry point, the check that stops a run, and the report of
// slow inputs.
//
// Every target defines LLVMFuzzerTestOneInput. Built with clang and -fsanitize=fuzzer it runs
// under libFuzzer; built with replay_main.cpp (any compiler) it replays a corpus, which is how
// the GCC builds run the kept corpus under ctest.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Ends the process with what was expected when condition is false, so that libFuzzer keeps the
// input as a crash and the replay fails.
void FuzzCheck(bool condition, const char* expectation);

// An input is slow when one run of it takes longer than this.
constexpr std::chrono::milliseconds SlowInput{100};

// Runs body on the input and returns its result. When the run took longer than SlowInput it runs
// once more, so that a pause of a busy machine is not taken for a slow input, and when that run
// is slow as well it says so on standard error and, when QM_FUZZ_SLOW_DIR names a directory,
// keeps the input there as slow-<ms>ms-<hash>. Slow inputs are reported, not failed: the matcher
// bounds its depth, not its steps.
int RunTimed(const uint8_t* data, size_t size, int (*body)(const uint8_t* data, size_t size));
