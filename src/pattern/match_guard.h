// Releases a PatternMatcher when the scope that owns it ends, on every way out, an exception of
// the string class or the allocator passing through included. release is idempotent, so an
// explicit release before the end of the scope is harmless.
#pragma once

#include "pattern/match_object.h"

struct MatcherReleaser {
  PatternMatcher* matcher;
  explicit MatcherReleaser(PatternMatcher* owned) : matcher(owned) {}
  ~MatcherReleaser() { matcher->release(); }
  MatcherReleaser(const MatcherReleaser&) = delete;
  MatcherReleaser& operator=(const MatcherReleaser&) = delete;
};
