// Component runtime: per-thread initialisation, object creation and its failures, registration
// of a class in the table, and counted strings.
#include "platform/com.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/pocket_outlook.h"

namespace {

// Each thread keeps its own count. The first CoInitializeEx on a thread gives S_OK and each nested
// call gives S_FALSE, while the other thread still gets S_OK. Traced: two opens and one close
// leave one level, so the next open is S_FALSE and the count is two again; two closes bring it to
// zero, so the open after them is S_OK.
TEST(CoInitializeTest, CountedPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  HRESULT otherThread = E_FAIL;
  std::thread([&] {
    otherThread = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(otherThread, S_OK);
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);  // one level still open
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
  CoUninitialize();  // one too many does nothing
  // The surplus CoUninitialize left the count at zero rather than below it, so this open counts as
  // the first again.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(CoInitializeTest, FailuresInitialiseNothing) {
  int reserved = 0;
  // A non-null reserved pointer is refused with E_INVALIDARG. CoInitializeFailWith makes the
  // following call return the code it was given.
  EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
  CoInitializeFailWith(E_OUTOFMEMORY);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), E_OUTOFMEMORY);
  // S_OK clears the seam. The next call returns S_OK, not S_FALSE, which shows that neither failed
  // call left a level open.
  CoInitializeFailWith(S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

// A class for the table: counts its live objects and answers one interface of its own.
const IID IID_ITestThing = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
const CLSID CLSID_TestThing = {0x87654321, 0x4321, 0x8765, {8, 7, 6, 5, 4, 3, 2, 1}};
// Each TestThing constructor raises this and each destructor lowers it; TearDown expects it back
// at zero.
int g_liveThings = 0;

struct ITestThing : IDispatch {
  virtual int Answer() = 0;

 protected:
  // The protected destructor keeps an interface pointer from being deleted directly, so objects
  // end through Release.
  ~ITestThing() = default;
};

class TestThing final : public DispatchObject<ITestThing> {
 public:
  TestThing() : DispatchObject(&IID_ITestThing) { ++g_liveThings; }
  ~TestThing() override { --g_liveThings; }
  int Answer() override { return 42; }
};

// These are factories for the class table. CreateNothing returns no object, which CoCreateInstance
// reports as E_OUTOFMEMORY.
IUnknown* CreateTestThing() { return new TestThing; }
IUnknown* CreateNothing() { return nullptr; }

class CoCreateInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CoRegisterInProcessClass returns the factory it replaces, so nullptr here means no earlier
    // test left the class registered. TearDown unregisters with nullptr and expects
    // CreateTestThing back, so a test that swaps the factory must restore it.
    ASSERT_EQ(CoRegisterInProcessClass(CLSID_TestThing, CreateTestThing), nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    EXPECT_EQ(CoRegisterInProcessClass(CLSID_TestThing, nullptr), CreateTestThing);
    EXPECT_EQ(g_liveThings, 0);
  }
};

TEST_F(CoCreateInstanceTest, CreatesWithOneReferenceForTheCaller) {
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &object), S_OK);
  auto* thing = static_cast<ITestThing*>(object);
  EXPECT_EQ(thing->Answer(), 42);
  void* unknown = nullptr;
  EXPECT_EQ(thing->QueryInterface(IID_IUnknown, &unknown), S_OK);
  // QueryInterface added a reference, so releasing it leaves 1. That remaining reference is the
  // one CoCreateInstance gave the caller; the Release below brings it to 0 and deletes the object.
  EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u);
  EXPECT_EQ(g_liveThings, 1);
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_EQ(g_liveThings, 0);
}

struct CreateFailure {
  const char* name;
  CLSID clsid;
  bool outer;
  uint32_t context;
  IID iid;
  HRESULT result;
};

TEST_F(CoCreateInstanceTest, EachFailureHasItsOwnResult) {
  const CLSID unknownClass = {0x11111111, 0, 0, {0}};
  const CreateFailure cases[] = {
      {"unknown class", unknownClass, false, CLSCTX_INPROC_SERVER, IID_ITestThing, REGDB_E_CLASSNOTREG},
      {"outer object", CLSID_TestThing, true, CLSCTX_INPROC_SERVER, IID_ITestThing, CLASS_E_NOAGGREGATION},
      {"context without the in-process bit", CLSID_TestThing, false, 0x4, IID_ITestThing, E_INVALIDARG},
      {"unsupported interface", CLSID_TestThing, false, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, E_NOINTERFACE},
  };
  // This object counts in g_liveThings, hence the expected 1 inside the loop. It is destroyed at
  // the end of the test body, before TearDown checks for zero.
  TestThing outer;  // only offered, never released
  for (const CreateFailure& c : cases) {
    // The out pointer starts non-null, so each failure can be seen writing null into it.
    void* object = &g_liveThings;  // must come back null
    EXPECT_EQ(CoCreateInstance(c.clsid, c.outer ? &outer : nullptr, c.context, c.iid, &object), c.result) << c.name;
    EXPECT_EQ(object, nullptr) << c.name;
    EXPECT_EQ(g_liveThings, 1) << c.name << ": nothing but the outer object lives";
  }
}

TEST_F(CoCreateInstanceTest, NotInitialisedAndOutOfMemory) {
  void* object = nullptr;
  // A null out pointer gives E_POINTER.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, nullptr), E_POINTER);
  // A fresh thread never called CoInitializeEx, and SetUp's initialisation does not carry over to
  // it.
  std::thread([&] {
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &object),
              CO_E_NOTINITIALIZED);
  }).join();
  EXPECT_EQ(CoRegisterInProcessClass(CLSID_TestThing, CreateNothing), CreateTestThing);
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &object), E_OUTOFMEMORY);
  EXPECT_EQ(CoRegisterInProcessClass(CLSID_TestThing, CreateTestThing), CreateNothing);
  EXPECT_EQ(object, nullptr);
}

TEST_F(CoCreateInstanceTest, TheStoreApplicationIsInstalled) {
  void* object = nullptr;
  // No test registers CLSID_Application. A Release result of 0 shows the caller held the only
  // reference.
  ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &object), S_OK);
  EXPECT_EQ(static_cast<IPOutlookApp*>(object)->Release(), 0u);
}

TEST(SysStringTest, CountedCopies) {
  const long before = SysStringsOutstanding();
  // SysStringLen counts UTF-16 units: two ideographs, a blank and four letters make 7. An empty
  // text still yields a string while a null source yields none, so the outstanding count rises by
  // two; freeing null changes nothing.
  BSTR text = SysAllocString(u"会議 room");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 7u);
  EXPECT_EQ(std::u16string(text), u"会議 room");
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringsOutstanding(), before + 2);
  SysFreeString(text);
  SysFreeString(empty);
  SysFreeString(nullptr);
  EXPECT_EQ(SysStringsOutstanding(), before);
}

}  // namespace
