// The user's configuration: which collections the store writes into and in which time zone.
//
// An optional TOML file, $XDG_CONFIG_HOME/quillmark/config.toml (~/.config when XDG_CONFIG_HOME
// is unset or not absolute), or the file that QUILLMARK_CONFIG names. Keys, all optional:
//   calendar = "~/calendars/personal"  the vdir collection for appointments
//   tasks    = "/home/u/calendars/todo" the collection for tasks
//   calendar = "eds:" or "eds:NAME"     evolution-data-server's default calendar (task list for
//                                       tasks), or its source whose display name or UID is NAME
//   calendar = "akonadi:" or "akonadi:NAME"  Akonadi's (KDE's) default calendar, or its collection
//                                       whose display name or id is NAME
//   timezone = "local"                  "local" (the default), "floating" or a zone name
// A leading "~" or "~/" of a path is $HOME; "~user/" is not understood and is an error. The file
// must be a regular file of at most 64 KiB (a FIFO or a device is refused, never read; the null
// device reads as empty). It is checked as a whole before the run reads its line: unknown keys,
// wrong types, a value holding a NUL, paths that are not absolute, collections that do not
// exist or are no directory, a value that begins with "eds" but not "eds:" (or "akonadi" but not
// "akonadi:"), and zone names the zone database does not know are errors, and a problem quotes
// the value cut to 80 octets. An "eds:" or "akonadi:" collection is checked for its form only,
// and is an error in a build without that store. A missing default file is no error; a missing
// QUILLMARK_CONFIG file is. Read with toml++.
#pragma once

#include <string>
#include <string_view>

enum class ZoneMode {
  Local,     // the zone the C library uses for local time, when it names one; floating otherwise
  Floating,  // times without a zone
  Named,     // StoreSettings::zoneName
};

constexpr char EdsCollectionPrefix[] = "eds:";          // a collection of evolution-data-server
constexpr char AkonadiCollectionPrefix[] = "akonadi:";  // a collection of Akonadi (KDE's calendar)

// What the store takes from the configuration; the defaults when there is none.
struct StoreSettings {
  std::string calendar;  // an existing directory, absolute, no trailing slash, or "eds:" or
                         // "akonadi:" and an optional name; empty: the default
  std::string tasks;     // the same for tasks
  ZoneMode zoneMode = ZoneMode::Local;
  std::string zoneName;  // Named only: a zone of the database, e.g. "Europe/Berlin"
};

// The configuration file to read: QUILLMARK_CONFIG when it is set and not empty (required true),
// else the default file (required false); empty when no directory for it is known.
std::string ConfigPath(bool* required);

// Reads and checks the configuration file at path into *settings. A missing file gives the
// defaults when it is not required. On an error returns false with *problem set to one line
// that names the file, the line where known, and what is wrong ("FILE:LINE: problem"); a
// control that the path or a value brings into it stays, for the line's printer to show
// (DisplayLine, display_text.h).
bool ReadConfig(const std::string& path, bool required, StoreSettings* settings, std::string* problem);

// ReadConfig's check of a file's content, path naming it in a problem. A syntax error gives
// "FILE, line L, column C: not valid TOML: " and the TOML reader's own (English) detail; every
// content, whatever its octets, gives settings or one such problem.
bool CheckConfig(std::string_view content, const std::string& path, StoreSettings* settings, std::string* problem);

// The settings the store uses in this process: the defaults until SetStoreSettings.
const StoreSettings& GetStoreSettings();
void SetStoreSettings(const StoreSettings& settings);

// The zone whose TZID timed items carry under this mode, written as ZoneName (time_zone.h) gives
// it; empty for floating times. The overload without arguments reads the store settings.
std::string ItemZoneName(ZoneMode mode, const std::string& zoneName);
std::string ItemZoneName();
