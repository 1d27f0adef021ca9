// The run's saved item, and the history file: its lines written and read, appended under a lock,
// rewritten whole through a temporary.
#include "host/item_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "ground/utf8.h"
#include "ground/translation.h"
#include "ground/text_rules.h"
#include "host/descriptor.h"
#include "host/held_signals.h"
#include "host/user_directories.h"
#include "host/vdir_files.h"

namespace {

thread_local std::optional<HistoryEntry> g_savedItem;  // see SavedItem
thread_local bool g_holdingForSavedItem = false;       // RecordSavedItem holds the signals

constexpr char LineFormat[] = "quillmark-history-1";  // a line's first field: its format
constexpr size_t FieldCount = 16;
constexpr mode_t PrivateDirectoryMode = 0700;
constexpr mode_t PrivateFileMode = 0600;

// The directory of the history, without touching the disk; false when no state directory is named.
bool HistoryDirectory(std::string* directory, std::string* home) {
  const std::optional<BaseDirectory> state = FindBaseDirectory("XDG_STATE_HOME", ".local/state");
  if (!state) return false;
  *directory = state->path + "/quillmark";
  *home = state->home;
  return true;
}

std::string NoStateDirectory() {
  return Translated("no state directory: neither XDG_STATE_HOME nor HOME is an absolute path");
}

// Makes directory with mode 0700, and each missing parent below home (all of them when home is
// empty), as mkdir -p does, each synced in its parent. False with *failure when it cannot.
bool MakeDirectories(const std::string& directory, const std::string& home, std::string* failure) {
  struct stat status {};
  if (stat(directory.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    *failure = FileFailure(directory, ENOTDIR);
    return false;
  }
  if (errno != ENOENT || directory == home) {  // the home is never made
    *failure = FileFailure(directory, errno);
    return false;
  }
  const std::string parent = ParentDirectory(directory);
  if (!MakeDirectories(parent, home, failure)) return false;
  if (mkdir(directory.c_str(), PrivateDirectoryMode) != 0) {
    if (errno == EEXIST) return true;  // another run made it
    *failure = FileFailure(directory, errno);
    return false;
  }
  if (const int error = SyncDirectory(parent)) {
    *failure = FileFailure(parent, error);
    return false;
  }
  return true;
}

// The history's lock, held while it lives: an exclusive flock of history.lock in directory.
class HistoryLock {
 public:
  explicit HistoryLock(const std::string& directory)
      : path_(directory + "/history.lock"),
        lock_(open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PrivateFileMode)) {
    if (lock_.fd < 0) {
      error_ = errno;
      return;
    }
    while (flock(lock_.fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = errno;
        return;
      }
    }
  }
  // 0 when held, else why not; path() names the file.
  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Descriptor lock_;
  int error_ = 0;
};

// --- One line of the history ---

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

bool Unescaped(std::string_view field, std::string* text) {
  text->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      *text += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\': *text += '\\'; break;
      case 't': *text += '\t'; break;
      case 'n': *text += '\n'; break;
      case 'r': *text += '\r'; break;
      default: return false;
    }
  }
  return true;
}

std::string DateField(const std::optional<CivilTime>& time) {
  if (!time) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d", static_cast<long long>(time->year), time->month,
                time->day, time->hour, time->minute);
  return text;
}

bool ParseDate(const std::string& field, std::optional<CivilTime>* time) {
  time->reset();
  if (field.empty()) return true;
  unsigned year, month, day, hour, minute;
  char end;
  if (std::sscanf(field.c_str(), "%4u-%2u-%2uT%2u:%2u%c", &year, &month, &day, &hour, &minute, &end) != 5)
    return false;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(static_cast<int32_t>(year), static_cast<uint16_t>(month)) ||
      hour > 23 || minute > 59)
    return false;
  *time = CivilTime{year, static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                    static_cast<int>(minute)};
  return true;
}

std::string LineOf(const HistoryEntry& entry) {
  const ItemSummary& summary = entry.summary;
  const std::string fields[FieldCount] = {
      LineFormat,
      entry.store,
      entry.unknown ? "unknown" : "stored",
      entry.item.uid,
      entry.item.collection,
      entry.item.source,
      entry.item.file,
      entry.item.shownName,
      entry.item.fingerprint,
      summary.task ? "task" : "appointment",
      ToUtf8(summary.subject),
      ToUtf8(summary.location),
      summary.allDay ? "1" : "0",
      DateField(summary.start),
      DateField(summary.end),
      summary.reminder ? "1" : "0",
  };
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += Escaped(field);
  }
  return line + '\n';
}

// One line without its line feed; false when it is no entry of this format.
bool ParseLine(std::string_view line, HistoryEntry* entry) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    std::string field;
    if (!Unescaped(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start), &field))
      return false;
    fields.push_back(std::move(field));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  const auto isFlag = [](const std::string& field) { return field == "0" || field == "1"; };
  if (fields.size() != FieldCount || fields[0] != LineFormat || (fields[1] != "vdir" && fields[1] != "eds") ||
      (fields[2] != "stored" && fields[2] != "unknown") || fields[3].empty() ||
      (fields[9] != "task" && fields[9] != "appointment") || !isFlag(fields[12]) || !isFlag(fields[15]))
    return false;
  HistoryEntry parsed;
  parsed.store = fields[1];
  parsed.unknown = fields[2] == "unknown";
  parsed.item = {fields[3], fields[4], fields[5], fields[6], fields[7], fields[8]};
  ItemSummary& summary = parsed.summary;
  summary.task = fields[9] == "task";
  summary.subject = FromUtf8(fields[10]);
  summary.location = FromUtf8(fields[11]);
  summary.allDay = fields[12] == "1";
  summary.reminder = fields[15] == "1";
  if (!ParseDate(fields[13], &summary.start) || !ParseDate(fields[14], &summary.end)) return false;
  *entry = std::move(parsed);
  return true;
}

// The history's lines: each ended by a line feed, and a last one that a crash cut short.
std::vector<std::string_view> LinesOf(std::string_view content) {
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    lines.push_back(content.substr(0, end));
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return lines;
}

// The newest entry among the last MaxHistoryEntries lines whose line is whole.
bool NewestEntry(std::string_view content, HistoryEntry* entry) {
  const std::vector<std::string_view> lines = LinesOf(content);
  const bool lastIsWhole = content.ends_with('\n');
  const size_t oldest = lines.size() > MaxHistoryEntries ? lines.size() - MaxHistoryEntries : 0;
  for (size_t i = lines.size(); i > oldest; --i) {
    if (i == lines.size() && !lastIsWhole) continue;
    if (ParseLine(lines[i - 1], entry)) return true;
  }
  return false;
}

// Replaces the history file path with content, whole: a temporary, fsync, rename, fsync of the
// directory, the signals held so that none ends the run with the temporary left. False with
// *failure when it cannot.
bool Rewrite(const std::string& directory, const std::string& path, std::string_view content, std::string* failure) {
  const HeldSignals held;
  std::string temporary = directory + "/.history.XXXXXX";
  const Descriptor descriptor(mkostemp(temporary.data(), O_CLOEXEC));  // mode 0600
  if (descriptor.fd < 0) {
    *failure = FileFailure(directory, errno);
    return false;
  }
  if (!WriteAll(descriptor.fd, content) || fsync(descriptor.fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    *failure = FileFailure(path, errno);
    unlink(temporary.c_str());
    return false;
  }
  if (const int error = SyncDirectory(directory)) {
    *failure = FileFailure(directory, error);
    return false;
  }
  return true;
}

// What the history file path holds: empty when there is no file.
bool ReadHistory(const std::string& path, std::string* content, std::string* failure) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.fd < 0) {
    if (errno == ENOENT) return true;
    *failure = FileFailure(path, errno);
    return false;
  }
  if (!ReadAll(file.fd, content)) {
    *failure = FileFailure(path, errno);
    return false;
  }
  return true;
}

}  // namespace

void RecordSavedItem(const HistoryEntry& entry) {
  if (!g_holdingForSavedItem) HoldSignals();
  g_holdingForSavedItem = true;
  g_savedItem = entry;
}

const HistoryEntry* SavedItem() { return g_savedItem ? &*g_savedItem : nullptr; }

void ReleaseSavedItemSignals() {
  if (g_holdingForSavedItem) ReleaseSignals();
  g_holdingForSavedItem = false;
}

void ClearSavedItem() {
  ReleaseSavedItemSignals();
  g_savedItem.reset();
}

bool AppendToHistory(const HistoryEntry& entry, std::string* failure) {
  assert(failure != nullptr);
  std::string directory, home;
  if (!HistoryDirectory(&directory, &home)) {
    *failure = NoStateDirectory();
    return false;
  }
  if (!MakeDirectories(directory, home, failure)) return false;
  const HistoryLock lock(directory);
  if (lock.error() != 0) {
    *failure = FileFailure(lock.path(), lock.error());
    return false;
  }
  const std::string path = directory + "/history";
  const Descriptor file(open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, PrivateFileMode));
  std::string content;
  if (file.fd < 0 || !ReadAll(file.fd, &content)) {
    *failure = FileFailure(path, errno);
    return false;
  }
  // A line that a crash cut short is ended first, so that it stays one line the reader skips.
  const std::string line = (content.empty() || content.ends_with('\n') ? "" : "\n") + LineOf(entry);
  if (!WriteAll(file.fd, line)) {
    *failure = FileFailure(path, errno);
    return false;
  }
  if (content.empty()) {  // a new file: its name must last too
    if (const int error = SyncDirectory(directory)) {
      *failure = FileFailure(directory, error);
      return false;
    }
  }
  content += line;
  std::vector<std::string_view> lines = LinesOf(content);
  if (lines.size() <= MaxHistoryEntries + HistoryTrimSlack) return true;
  std::string newest;
  for (size_t i = lines.size() - MaxHistoryEntries; i < lines.size(); ++i) newest.append(lines[i]).append("\n");
  std::string untold;  // the entry is in: a trim that fails is tried again by the next append
  Rewrite(directory, path, newest, &untold);
  return true;
}

HistoryRead NewestHistoryEntry(HistoryEntry* entry, std::string* failure) {
  assert(entry != nullptr && failure != nullptr);
  std::string directory, home;
  if (!HistoryDirectory(&directory, &home)) {
    *failure = NoStateDirectory();
    return HistoryRead::Failed;
  }
  std::string content;
  if (!ReadHistory(directory + "/history", &content, failure)) return HistoryRead::Failed;
  return NewestEntry(content, entry) ? HistoryRead::Found : HistoryRead::Empty;
}

bool DropFromHistory(const HistoryEntry& entry, std::string* failure) {
  assert(failure != nullptr);
  std::string directory, home;
  if (!HistoryDirectory(&directory, &home)) {
    *failure = NoStateDirectory();
    return false;
  }
  const HistoryLock lock(directory);
  if (lock.error() == ENOENT) return true;  // no directory, so no history
  if (lock.error() != 0) {
    *failure = FileFailure(lock.path(), lock.error());
    return false;
  }
  const std::string path = directory + "/history";
  std::string content;
  if (!ReadHistory(path, &content, failure)) return false;
  const std::vector<std::string_view> lines = LinesOf(content);
  for (size_t i = lines.size(); i > 0; --i) {
    HistoryEntry found;
    if (!ParseLine(lines[i - 1], &found) || found.store != entry.store || found.item.source != entry.item.source ||
        found.item.uid != entry.item.uid)
      continue;
    std::string kept;
    for (size_t j = 0; j < lines.size(); ++j)
      if (j != i - 1) kept.append(lines[j]).append("\n");
    return Rewrite(directory, path, kept, failure);
  }
  return true;
}
