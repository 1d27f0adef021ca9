// The module loader on the build tree's modules: the file found beside the binary by its own
// absolute path, its entry point found, a missing module and a missing entry point told apart.
#include "host/module_loader.h"

#include <gtest/gtest.h>

#include "host/item_store.h"
#include "host/program_files.h"

namespace {

TEST(ModuleLoaderTest, FoundBesideTheBinaryByItsOwnPath) {
  const std::string path = ModulePath("vdir");
  EXPECT_EQ(path, BinaryDirectory() + "quillmark-modules/vdir.so");
  EXPECT_TRUE(path.starts_with('/')) << "never a path that dlopen would search for";
}

TEST(ModuleLoaderTest, EachFailureItsOwn) {
  struct Row {
    const char* name;
    const char* module;
    const char* entry;
    bool found;
    const char* failureEnd;  // how *failure ends; empty: *failure empty
  };
  const Row rows[] = {
      {"a module and its entry", "vdir", ItemStoreEntryName, true, ""},
      {"no such entry point", "vdir", "NoSuchEntry", false, ""},
      {"no such module", "caldav", ItemStoreEntryName, false,
       "/caldav.so: cannot open shared object file: No such file or directory"},
  };
  for (const Row& row : rows) {
    std::string path, failure = "left over";
    void* entry = OpenModuleEntry(row.module, row.entry, &path, &failure);
    EXPECT_EQ(entry != nullptr, row.found) << row.name;
    if (row.found) continue;
    EXPECT_EQ(path, ModulePath(row.module)) << row.name << ": the file it tried";
    EXPECT_TRUE(failure.ends_with(row.failureEnd) && (failure.empty() == (*row.failureEnd == '\0')))
        << row.name << ": " << failure;
  }
}

}  // namespace
