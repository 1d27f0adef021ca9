// Out-of-memory sweep over the local heap: fail each allocation of an operation in turn.
#pragma once

#include <functional>
#include <string>

// Runs attempt once undisturbed, which must succeed, and then once for each local-heap allocation
// that run made, with that one allocation failing. Every disturbed run must give up and leave no
// block behind. attempt returns whether it got its result, and releases what it got. Returns the
// number of allocations swept.
long ExpectEachAllocationFailureIsClean(const std::function<bool()>& attempt, const std::string& label);
