// The fingerprint of an item as evolution-data-server gives it back, for removing it only while it
// is unchanged: SHA-256 in lower-case hex of its content lines unfolded and sorted (each
// component's own, its subcomponents likewise), without the X-EVOLUTION- properties that
// evolution-data-server keeps for itself (a server's ETag, an alarm's UID), so that neither a
// calendar's reload nor a server's copy of the same item changes it.
#pragma once

#include <libecal/libecal.h>

#include <string>

namespace eds {

std::string Fingerprint(ICalComponent* item);

}  // namespace eds
