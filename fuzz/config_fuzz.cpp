// Fuzz target: an arbitrary configuration file through the configuration check (CheckConfig:
// the TOML reader, then the keys).
//
// Input: the file's content, any octets. Checks, beside the sanitizers (the TOML reader reached
// undefined behaviour on some characters outside ASCII): every content gives either settings
// and no problem, or one problem line that names the file and the default settings; settings
// hold only what a check lets through: collections that are "eds:" and a name or absolute
// paths, a zone name only for a named zone.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/config.h"

namespace {

constexpr char FileName[] = "/fuzz/config.toml";

bool isCollection(const std::string& collection) {
  return collection.empty() || collection.starts_with(EdsCollectionPrefix) || collection.starts_with('/');
}

int checkInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  StoreSettings settings;
  settings.calendar = "left over";
  std::string problem;
  if (CheckConfig(content, FileName, &settings, &problem)) {
    FuzzCheck(problem.empty(), "no problem with settings");
    FuzzCheck(isCollection(settings.calendar) && isCollection(settings.tasks), "collections as checked");
    FuzzCheck(settings.calendar.find('\0') == std::string::npos && settings.tasks.find('\0') == std::string::npos,
              "no NUL in a collection");
    FuzzCheck((settings.zoneMode == ZoneMode::Named) == !settings.zoneName.empty(), "a zone name only when named");
  } else {
    FuzzCheck(problem.starts_with(FileName) && problem.size() > sizeof FileName, "a problem names the file");
    FuzzCheck(settings.calendar.empty() && settings.tasks.empty() && settings.zoneMode == ZoneMode::Local,
              "the defaults after a problem");
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunTimed(data, size, &checkInput); }
