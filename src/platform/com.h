// The component object runtime, as far as the store writer uses it.
//
// Result codes, class and interface identifiers, the two base interfaces, per-thread
// initialisation, object creation from an in-process class table, and counted wide strings.
// The table starts with the classes this platform provides; tests put a recording fake under the
// same class identifier with CoRegisterInProcessClass. Initialisation is counted per thread: each
// successful CoInitializeEx (S_OK or S_FALSE) adds one, each CoUninitialize takes one away, and
// the thread is initialised while the count is above zero. A caller that balances every
// successful call leaves the count as it found it; the store's Close does not balance an S_FALSE
// call on purpose (store/store_writer.h), so a runtime that was initialised before Open stays
// initialised, one count higher, and one that was not is left uninitialised.
#pragma once

#include <cstdint>

using HRESULT = int32_t;  // >= 0 success, < 0 failure
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;  // success, but nothing was done (e.g. already initialised)
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);  // interface not offered
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);      // a required pointer was null
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);         // unspecified failure
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);   // call not valid in this state
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);  // outer object given
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);    // unknown class
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);    // no CoInitializeEx

inline bool FAILED(HRESULT result) { return result < 0; }
inline bool SUCCEEDED(HRESULT result) { return result >= 0; }

struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
using CLSID = GUID;  // names a class
using IID = GUID;    // names an interface

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Identity and lifetime of every object. An object starts with one reference, owned by whoever
// created it, and deletes itself when Release drops the count to 0.
struct IUnknown {
  // On success *object holds the interface with one more reference; on E_NOINTERFACE it is null.
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;  // the count left

 protected:
  ~IUnknown() = default;  // objects are destroyed through Release only
};

// The late-bound interface that every store object offers. Nothing here binds late, so the
// stand-in has none of its name-lookup and invoke operations: it is the common base through
// which the store hands out items of different kinds.
struct IDispatch : IUnknown {
 protected:
  ~IDispatch() = default;
};

// Reference counting and QueryInterface for an in-process object that implements Interface, a
// descendant of IDispatch. It answers IUnknown, IDispatch and, when given, its own interface.
template <class Interface>
class DispatchObject : public Interface {
 public:
  explicit DispatchObject(const IID* ownInterface) : ownInterface_(ownInterface) {}
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // *object holds a pointer of exactly the type asked for, so the caller's cast back is valid.
    if (iid == IID_IUnknown)
      *object = static_cast<IUnknown*>(this);
    else if (iid == IID_IDispatch)
      *object = static_cast<IDispatch*>(this);
    else if (ownInterface_ != nullptr && iid == *ownInterface_)
      *object = static_cast<Interface*>(this);
    else
      *object = nullptr;
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~DispatchObject() = default;

 private:
  const IID* ownInterface_;  // null: only IUnknown and IDispatch are answered
  ULONG references_ = 1;
};

constexpr uint32_t COINIT_MULTITHREADED = 0x0;
constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;  // the object lives in this process

// Initialises the runtime on the calling thread: S_OK for the first call, S_FALSE for each
// further call while it is initialised. Each successful call adds one to the thread's count.
// reserved must be null (E_INVALIDARG otherwise). This runtime has a single concurrency model;
// concurrencyModel is accepted and not used.
HRESULT CoInitializeEx(void* reserved, uint32_t concurrencyModel);

// Undoes one successful CoInitializeEx on the calling thread; does nothing when the thread is
// not initialised.
void CoUninitialize();

// Creates an object of class clsid and asks it for iid into *object (null on failure).
// Failures: E_POINTER (object null), CO_E_NOTINITIALIZED, CLASS_E_NOAGGREGATION (outer not
// null), E_INVALIDARG (context without CLSCTX_INPROC_SERVER: this runtime has in-process classes
// only), REGDB_E_CLASSNOTREG, E_OUTOFMEMORY, E_NOINTERFACE.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** object);

// Makes a new object with one reference, or returns null when memory ran out.
using ClassFactory = IUnknown* (*)();

// Test seam: puts factory under clsid in the class table (null removes the class) and returns
// the factory that was there before, or null. Returns null and changes nothing when the table is
// full and clsid is new.
ClassFactory CoRegisterInProcessClass(const CLSID& clsid, ClassFactory factory);

// Test seam: while failure is negative, CoInitializeEx returns it and initialises nothing.
// S_OK restores normal behaviour.
void CoInitializeFailWith(HRESULT failure);

// Counted wide strings: the text is preceded by its length and followed by a zero unit.
using BSTR = char16_t*;

// A new counted copy of text, or null for a null text or when memory ran out. A null BSTR
// stands for the empty text wherever one is taken.
BSTR SysAllocString(const char16_t* text);
void SysFreeString(BSTR text);     // null is allowed
uint32_t SysStringLen(BSTR text);  // code units, 0 for null

// Test seam: counted strings allocated and not yet freed, on all threads.
long SysStringsOutstanding();
