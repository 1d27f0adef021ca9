// The component runtime: the per-thread initialisation count, the class table, counted strings.
#include "platform/com.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/pocket_outlook.h"

namespace {

// Enough for the platform's own classes and a few test doubles.
constexpr int MaxClasses = 8;

struct ClassEntry {
  CLSID clsid;
  ClassFactory factory;  // null: free slot
};

// The classes this platform provides, then free slots for registrations.
ClassEntry g_classes[MaxClasses] = {
    {CLSID_Application, CreateOutlookApplication},
};

thread_local int g_initialisations = 0;  // successful CoInitializeEx not yet undone
HRESULT g_initialiseFailure = S_OK;
std::atomic<long> g_stringsOutstanding{0};

ClassEntry* FindClass(const CLSID& clsid) {
  for (ClassEntry& entry : g_classes)
    if (entry.factory != nullptr && entry.clsid == clsid) return &entry;
  return nullptr;
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, uint32_t /*concurrencyModel*/) {
  if (reserved != nullptr) return E_INVALIDARG;
  if (FAILED(g_initialiseFailure)) return g_initialiseFailure;
  return g_initialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (g_initialisations > 0) --g_initialisations;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (g_initialisations == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return E_INVALIDARG;
  const ClassEntry* entry = FindClass(clsid);
  if (entry == nullptr) return REGDB_E_CLASSNOTREG;
  IUnknown* instance = entry->factory();
  if (instance == nullptr) return E_OUTOFMEMORY;
  HRESULT result = instance->QueryInterface(iid, object);
  instance->Release();  // the creator's reference; the caller holds the one just asked for
  return result;
}

ClassFactory CoRegisterInProcessClass(const CLSID& clsid, ClassFactory factory) {
  if (ClassEntry* entry = FindClass(clsid)) {
    ClassFactory previous = entry->factory;
    entry->factory = factory;
    return previous;
  }
  if (factory == nullptr) return nullptr;
  for (ClassEntry& entry : g_classes)
    if (entry.factory == nullptr) {
      entry = {clsid, factory};
      break;
    }
  return nullptr;
}

void CoInitializeFailWith(HRESULT failure) { g_initialiseFailure = failure; }

namespace {

// A counted string is one block: the length in bytes, the units, a zero unit.
using StringLength = uint32_t;

StringLength* Header(BSTR text) { return reinterpret_cast<StringLength*>(text) - 1; }

}  // namespace

BSTR SysAllocString(const char16_t* text) {
  if (text == nullptr) return nullptr;
  size_t units = 0;
  while (text[units] != 0) ++units;
  auto* block = static_cast<StringLength*>(std::malloc(sizeof(StringLength) + (units + 1) * sizeof(char16_t)));
  if (block == nullptr) return nullptr;
  block[0] = static_cast<StringLength>(units * sizeof(char16_t));
  auto* copy = reinterpret_cast<BSTR>(block + 1);
  std::memcpy(copy, text, (units + 1) * sizeof(char16_t));
  ++g_stringsOutstanding;
  return copy;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(Header(text));
  --g_stringsOutstanding;
}

uint32_t SysStringLen(BSTR text) { return text == nullptr ? 0 : *Header(text) / sizeof(char16_t); }

long SysStringsOutstanding() { return g_stringsOutstanding; }
