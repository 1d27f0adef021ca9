// Every binary this is linked into saves through the vdir store linked into it, not through the
// store modules: the store's seams (SetUnnamedFiles) then reach the store that writes. The loader's
// own test sets the source back to null. evolution-data-server's store is not linked in: its
// tests run the built tool against a real one (tests/e2e/eds_test.sh).
#include "support/linked_stores.h"

#include <cstring>

#include "modules/linked_stores.h"

const ItemStore* LinkedStore(const char* name, std::string* failure) {
  if (std::strcmp(name, "vdir") == 0) return VdirItemStore();
  *failure = std::string(name) + ": a store not linked into the tests";
  return nullptr;
}

namespace {

const bool g_storesLinked = (SetItemStoreSource(LinkedStore), true);

}  // namespace
