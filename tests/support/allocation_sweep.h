// Allocation-failure sweep over a whole operation: the local heap and the ordinary allocator.
#pragma once

#include <functional>
#include <string>

// Runs attempt once for each allocation it makes, first from the local heap, then through
// operator new, with that one allocation failing; attempt returns its result or lets
// std::bad_alloc through, which counts as the result -1. After each disturbed run, check gets
// the result and where the failure was ("<label>, local heap allocation 3"). The sweep of each
// allocator ends with the first run that makes fewer allocations than the one failing: that run
// was undisturbed and must return 1. No run may leave a block of the local heap behind.
void SweepAllocationFailures(const std::string& label, const std::function<int()>& attempt,
                             const std::function<void(int result, const std::string& where)>& check);
