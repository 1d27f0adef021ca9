// The run's saved item, and the history file: its lines written and read strictly, its files
// trusted only when private, appended under a lock taken within a bound, rewritten whole through
// an unnamed file.
#include "host/item_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "ground/display_text.h"
#include "ground/text_rules.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "host/files.h"
#include "host/user_directories.h"

namespace {

thread_local std::optional<HistoryEntry> g_savedItem;  // see SavedItem
int g_lockWaitMilliseconds = HistoryLockMilliseconds;  // see SetHistoryLockWait

constexpr char LineFormat[] = "quillmark-history-1";  // a line's first field: its format
constexpr mode_t PrivateFileMode = 0600;
constexpr char HistoryName[] = "history";
constexpr char LockName[] = "history.lock";
constexpr char RewriteName[] = ".history.new";  // a rewrite's new file until it is renamed
// How often a busy lock is tried again: often enough that a run waits little after it is free.
constexpr std::chrono::milliseconds LockRetry{20};

// A line's fields, in their order.
enum Field : size_t {
  FormatField,      // LineFormat
  StoreField,       // "vdir", "eds" or "akonadi"
  OutcomeField,     // "stored" or "unknown"
  UidField,         // the item's UID, as NewUid makes it
  CollectionField,  // StoredItem's, as texts
  SourceField,
  FileField,
  ShownNameField,
  FingerprintField,
  KindField,     // "task" or "appointment"
  SubjectField,  // ItemSummary's, as texts
  LocationField,
  AllDayField,  // "0" or "1"
  StartField,   // "YYYY-MM-DDTHH:MM", or empty for none
  EndField,
  ReminderField,  // "0" or "1"
  FieldCount,
};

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

// --- What the history may be ---

const char* KindOfFile(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return Translated("a directory");
    case S_IFIFO: return Translated("a FIFO");
    case S_IFSOCK: return Translated("a socket");
    case S_IFCHR:
    case S_IFBLK: return Translated("a device");
    case S_IFLNK: return Translated("a symbolic link");
    default: return Translated("not a regular file");
  }
}

// Empty when status (of path) is what a part of the history may be: of type (S_IFDIR or
// S_IFREG), the user's own and writable by nobody else; else why not, one line.
std::string Untrusted(const std::string& path, const struct stat& status, mode_t type) {
  if ((status.st_mode & S_IFMT) != type)
    return type == S_IFDIR ? FileFailure(path, ENOTDIR)
                           : TranslatedFormat("%s is %s, not a regular file", {path, KindOfFile(status.st_mode)});
  if (status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return TranslatedFormat(
      "%s is owned by uid %s with mode %s; the history is used only while it is the user's own "
      "and writable by nobody else",
      {path, std::to_string(status.st_uid), mode});
}

// The history's directory, opened and found private; ENOENT in *error (and *failure empty) when
// it does not exist.
Descriptor OpenDirectory(const std::string& path, int* error, std::string* failure) {
  Descriptor directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  *error = directory.fd < 0 || fstat(directory.fd, &status) != 0 ? errno : 0;
  if (*error == ENOENT) return {};
  *failure = *error != 0 ? FileFailure(path, *error) : Untrusted(path, status, S_IFDIR);
  if (!failure->empty()) return {};
  return directory;
}

// The file name of the history's directory, opened with flags (O_CREAT: made 0600 when missing)
// only when it is a regular file, private; ENOENT in *error (and *failure empty) when it does not
// exist. Never opens anything else: a FIFO or a device is refused before it is opened, and
// O_NONBLOCK keeps one put there meanwhile from blocking the open.
Descriptor OpenPrivateFile(int directory, const std::string& directoryPath, const char* name, int flags, int* error,
                           std::string* failure) {
  const std::string path = directoryPath + "/" + name;
  struct stat status {};
  if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    *failure = Untrusted(path, status, S_IFREG);
    if (!failure->empty()) {
      *error = EPERM;
      return {};
    }
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    *error = errno;
    if (*error != ENOENT) *failure = FileFailure(path, *error);
    return {};
  }
  Descriptor file(openat(directory, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, PrivateFileMode));
  *error = file.fd < 0 || fstat(file.fd, &status) != 0 ? errno : 0;
  if (*error != 0) {
    *failure = FileFailure(path, *error);
    return {};
  }
  *failure = Untrusted(path, status, S_IFREG);
  if (!failure->empty()) {
    *error = EPERM;
    return {};
  }
  return file;
}

// Whether the lock file of directory, when there is one, is what it may be; *failure when not.
bool LockFileTrusted(int directory, const std::string& directoryPath, std::string* failure) {
  struct stat status {};
  if (fstatat(directory, LockName, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  *failure = Untrusted(directoryPath + "/" + LockName, status, S_IFREG);
  return failure->empty();
}

// What the history file holds (empty when there is none), read from the opened directory.
bool ReadHistory(int directory, const std::string& directoryPath, std::string* content, std::string* failure) {
  int error = 0;
  const Descriptor file = OpenPrivateFile(directory, directoryPath, HistoryName, O_RDONLY, &error, failure);
  if (file.fd < 0) return error == ENOENT;
  if (!ReadAll(file.fd, content)) {
    *failure = FileFailure(directoryPath + "/" + HistoryName, errno);
    return false;
  }
  return true;
}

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

// A text field as it is written: its controls replaced as a stored text's are, so that the file
// holds no control byte but what Escaped writes as two characters.
std::string TextField(std::string_view text) { return ToUtf8(ReplaceControls(FromUtf8(text), TextUse::Stored)); }
std::string TextField(const std::u16string& text) { return ToUtf8(ReplaceControls(text, TextUse::Stored)); }

std::string DateField(const std::optional<CivilTime>& time) {
  if (!time) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d", static_cast<long long>(time->year), time->month,
                time->day, time->hour, time->minute);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// The number that the digits at field[at, at + count) spell.
int Digits(std::string_view field, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) value = value * 10 + (field[i] - '0');
  return value;
}

// A date field: empty (none), or exactly YYYY-MM-DDTHH:MM with every field in range (year 1 to
// 9999, the day within its month).
bool ParseDate(std::string_view field, std::optional<CivilTime>* time) {
  time->reset();
  if (field.empty()) return true;
  constexpr std::string_view Form = "0000-00-00T00:00";
  if (field.size() != Form.size()) return false;
  for (size_t i = 0; i < Form.size(); ++i)
    if (Form[i] == '0' ? !IsDigit(field[i]) : field[i] != Form[i]) return false;
  const int year = Digits(field, 0, 4), month = Digits(field, 5, 2), day = Digits(field, 8, 2);
  const int hour = Digits(field, 11, 2), minute = Digits(field, 14, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, static_cast<uint16_t>(month)) ||
      hour > 23 || minute > 59)
    return false;
  *time = CivilTime{year, month, day, hour, minute};
  return true;
}

// A UID as NewUid makes it: a version 4 UUID in lower case.
bool IsToolUid(std::string_view uid) {
  if (uid.size() != 36) return false;
  for (size_t i = 0; i < uid.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? uid[i] != '-' : !IsLowerHex(uid[i])) return false;
  }
  return uid[14] == '4' && (uid[19] == '8' || uid[19] == '9' || uid[19] == 'a' || uid[19] == 'b');
}

// A fingerprint as store writes it: the vdir store's "sha256:" and 64 hex digits, the
// evolution-data-server and Akonadi stores' 64 hex digits (SHA-256 checksums), all in lower case.
bool IsFingerprint(std::string_view store, std::string_view fingerprint) {
  constexpr std::string_view VdirPrefix = "sha256:";
  if (store == "vdir") {
    if (!fingerprint.starts_with(VdirPrefix)) return false;
    fingerprint.remove_prefix(VdirPrefix.size());
  }
  if (fingerprint.size() != 64) return false;
  for (const char c : fingerprint)
    if (!IsLowerHex(c)) return false;
  return true;
}

// An Akonadi item's source as its store writes it: the collection's id, then "/" and the item's
// unless the store never learnt it; each id a positive number of at most 18 digits (Akonadi's ids
// are 64-bit), without leading zeros.
bool IsAkonadiSource(std::string_view source) {
  const auto isId = [](std::string_view id) {
    return !id.empty() && id.size() <= 18 && id[0] != '0' &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t slash = source.find('/');
  return isId(source.substr(0, slash)) && (slash == std::string_view::npos || isId(source.substr(slash + 1)));
}

std::string LineOf(const HistoryEntry& entry) {
  const ItemSummary& summary = entry.summary;
  std::string fields[FieldCount];
  fields[FormatField] = LineFormat;
  fields[StoreField] = entry.store;
  fields[OutcomeField] = entry.unknown ? "unknown" : "stored";
  fields[UidField] = TextField(entry.item.uid);
  fields[CollectionField] = TextField(entry.item.collection);
  fields[SourceField] = TextField(entry.item.source);
  fields[FileField] = TextField(entry.item.file);
  fields[ShownNameField] = TextField(entry.item.shownName);
  fields[FingerprintField] = TextField(entry.item.fingerprint);
  fields[KindField] = summary.task ? "task" : "appointment";
  fields[SubjectField] = TextField(summary.subject);
  fields[LocationField] = TextField(summary.location);
  fields[AllDayField] = summary.allDay ? "1" : "0";
  fields[StartField] = DateField(summary.start);
  fields[EndField] = DateField(summary.end);
  fields[ReminderField] = summary.reminder ? "1" : "0";
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += Escaped(field);
  }
  return line + '\n';
}

// One line without its line feed; false when it is no entry as this program writes one.
bool ParseLine(std::string_view line, HistoryEntry* entry) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    std::string field;
    if (fields.size() == FieldCount ||
        !Unescaped(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start), &field))
      return false;
    fields.push_back(std::move(field));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  const auto isFlag = [](const std::string& field) { return field == "0" || field == "1"; };
  if (fields.size() != FieldCount || fields[FormatField] != LineFormat) return false;
  const std::string& store = fields[StoreField];
  const std::string& uid = fields[UidField];
  const std::string& source = fields[SourceField];
  const bool task = fields[KindField] == "task";
  if ((store != "vdir" && store != "eds" && store != "akonadi") ||
      (fields[OutcomeField] != "stored" && fields[OutcomeField] != "unknown") || !IsToolUid(uid) ||
      !IsFingerprint(store, fields[FingerprintField]) || (!task && fields[KindField] != "appointment") ||
      !isFlag(fields[AllDayField]) || !isFlag(fields[ReminderField]))
    return false;
  // A vdir item is the file <UID>.ics of its collection's directory; other stores have no file.
  const bool vdirItem =
      source.starts_with('/') && fields[CollectionField] == source && fields[FileField] == source + "/" + uid + ".ics";
  if (store == "vdir" ? !vdirItem : source.empty() || !fields[FileField].empty()) return false;
  if (store == "akonadi" && !IsAkonadiSource(source)) return false;
  std::optional<CivilTime> start, end;
  if (!ParseDate(fields[StartField], &start) || !ParseDate(fields[EndField], &end)) return false;
  const bool allDay = fields[AllDayField] == "1";
  // An appointment has both dates; a task has dates only.
  if (task ? !allDay : !start || !end) return false;
  *entry = {
      .summary = {.task = task,
                  .subject = FromUtf8(fields[SubjectField]),
                  .location = FromUtf8(fields[LocationField]),
                  .allDay = allDay,
                  .start = start,
                  .end = end,
                  .reminder = fields[ReminderField] == "1"},
      .store = store,
      .unknown = fields[OutcomeField] == "unknown",
      .item = {.uid = uid,
               .collection = fields[CollectionField],
               .source = source,
               .file = fields[FileField],
               .shownName = fields[ShownNameField],
               .fingerprint = fields[FingerprintField]},
  };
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

}  // namespace

// The newest entry among the last MaxHistoryEntries lines whose line is whole.
bool NewestEntryOf(std::string_view content, HistoryEntry* entry, size_t* skipped) {
  const std::vector<std::string_view> lines = LinesOf(content);
  const bool lastIsWhole = content.ends_with('\n');
  const size_t oldest = lines.size() > MaxHistoryEntries ? lines.size() - MaxHistoryEntries : 0;
  *skipped = 0;
  for (size_t i = lines.size(); i > oldest; --i) {
    if (lines[i - 1].empty()) continue;  // nothing on it: no line that was written
    if (i == lines.size() && !lastIsWhole) {
      ++*skipped;
      continue;
    }
    if (ParseLine(lines[i - 1], entry)) return true;
    ++*skipped;
  }
  return false;
}

namespace {

// Replaces the history file of lock's directory with content, whole: an unnamed file linked as
// RewriteName (a named one where the file system has no unnamed files), fsync, rename over the
// history, fsync of the directory; the run's signals wait meanwhile (held_signals.h), so that
// none ends it with RewriteName left. False with *failure when it cannot.
bool Rewrite(const HistoryLock& lock, std::string_view content, std::string* failure) {
  const int directory = lock.directory();
  const std::string rewritePath = lock.path() + "/" + RewriteName;
  struct stat written {};
  int error = WriteUnnamedFile(directory, RewriteName, std::string(content), &written);
  if (error == NoUnnamedFiles) {
    const Descriptor file(
        openat(directory, RewriteName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PrivateFileMode));
    error = file.fd >= 0 && WriteAll(file.fd, content) && fsync(file.fd) == 0 ? 0 : errno;
    if (error != 0 && file.fd >= 0) unlinkat(directory, RewriteName, 0);
  }
  if (error == 0 && renameat(directory, RewriteName, directory, HistoryName) != 0) {
    error = errno;
    unlinkat(directory, RewriteName, 0);
  }
  if (error != 0) {
    *failure = FileFailure(rewritePath, error);
    return false;
  }
  if (fsync(directory) != 0) {
    *failure = FileFailure(lock.path(), errno);
    return false;
  }
  return true;
}

}  // namespace

HistoryLock::HistoryLock() {
  std::string home;
  if (!HistoryDirectory(&path_, &home)) {
    failure_ = NoStateDirectory();
    return;
  }
  int error = 0;
  directory_ = OpenDirectory(path_, &error, &failure_);
  if (directory_.fd < 0) {
    if (failure_.empty()) failure_ = FileFailure(path_, error);
    return;
  }
  lock_ = OpenPrivateFile(directory_.fd, path_, LockName, O_RDWR | O_CREAT, &error, &failure_);
  if (lock_.fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lockWaitMilliseconds);
  while (flock(lock_.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      failure_ = FileFailure(path_ + "/" + LockName, errno);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      char seconds[16];
      std::snprintf(seconds, sizeof seconds, "%g", g_lockWaitMilliseconds / 1000.0);
      failure_ = TranslatedFormat("%s: busy: another run of quillmark has held it for %s seconds",
                                  {path_ + "/" + LockName, seconds});
      return;
    }
    std::this_thread::sleep_for(LockRetry);
  }
  // Under the lock no rewrite is under way: a new file of one is what a KILL left.
  struct stat left {};
  if (fstatat(directory_.fd, RewriteName, &left, AT_SYMLINK_NOFOLLOW) == 0) unlinkat(directory_.fd, RewriteName, 0);
}

void RecordSavedItem(const HistoryEntry& entry) { g_savedItem = entry; }

const HistoryEntry* SavedItem() { return g_savedItem ? &*g_savedItem : nullptr; }

void ClearSavedItem() { g_savedItem.reset(); }

bool AppendToHistory(const HistoryEntry& entry, std::string* failure) {
  assert(failure != nullptr);
  std::string directory, home;
  if (!HistoryDirectory(&directory, &home)) {
    *failure = NoStateDirectory();
    return false;
  }
  if (!MakePrivateDirectories(directory, home, nullptr, failure)) return false;
  const HistoryLock lock;
  if (!lock.held()) {
    *failure = lock.failure();
    return false;
  }
  int error = 0;
  const Descriptor file =
      OpenPrivateFile(lock.directory(), directory, HistoryName, O_RDWR | O_APPEND | O_CREAT, &error, failure);
  if (file.fd < 0) return false;
  std::string content;
  if (!ReadAll(file.fd, &content)) {
    *failure = FileFailure(directory + "/" + HistoryName, errno);
    return false;
  }
  // A line that a crash cut short is ended first, so that it stays one line the reader skips.
  const std::string line = (content.empty() || content.ends_with('\n') ? "" : "\n") + LineOf(entry);
  if (!WriteAll(file.fd, line)) {
    *failure = FileFailure(directory + "/" + HistoryName, errno);
    return false;
  }
  if (content.empty() && fsync(lock.directory()) != 0) {  // a new file: its name must last too
    *failure = FileFailure(directory, errno);
    return false;
  }
  content += line;
  std::vector<std::string_view> lines = LinesOf(content);
  if (lines.size() <= MaxHistoryEntries + HistoryTrimSlack) return true;
  std::string newest;
  for (size_t i = lines.size() - MaxHistoryEntries; i < lines.size(); ++i) newest.append(lines[i]).append("\n");
  std::string untold;  // the entry is in: a trim that fails is tried again by the next append
  Rewrite(lock, newest, &untold);
  return true;
}

HistoryRead NewestHistoryEntry(HistoryEntry* entry, size_t* skipped, std::string* failure) {
  assert(entry != nullptr && skipped != nullptr && failure != nullptr);
  *skipped = 0;
  std::string directoryPath, home;
  if (!HistoryDirectory(&directoryPath, &home)) {
    *failure = NoStateDirectory();
    return HistoryRead::Failed;
  }
  int error = 0;
  const Descriptor directory = OpenDirectory(directoryPath, &error, failure);
  if (directory.fd < 0) return error == ENOENT ? HistoryRead::Empty : HistoryRead::Failed;
  std::string content;
  if (!LockFileTrusted(directory.fd, directoryPath, failure) ||
      !ReadHistory(directory.fd, directoryPath, &content, failure))
    return HistoryRead::Failed;
  return NewestEntryOf(content, entry, skipped) ? HistoryRead::Found : HistoryRead::Empty;
}

bool DropFromHistory(const HistoryLock& lock, const HistoryEntry& entry, std::string* failure) {
  assert(lock.held() && failure != nullptr);
  std::string content;
  if (!ReadHistory(lock.directory(), lock.path(), &content, failure)) return false;
  const std::vector<std::string_view> lines = LinesOf(content);
  for (size_t i = lines.size(); i > 0; --i) {
    HistoryEntry found;
    if (!ParseLine(lines[i - 1], &found) || found.store != entry.store || found.item.source != entry.item.source ||
        found.item.uid != entry.item.uid)
      continue;
    std::string kept;
    for (size_t j = 0; j < lines.size(); ++j)
      if (j != i - 1) kept.append(lines[j]).append("\n");
    return Rewrite(lock, kept, failure);
  }
  return true;
}

void SetHistoryLockWait(int milliseconds) {
  g_lockWaitMilliseconds = milliseconds < 0 ? HistoryLockMilliseconds : milliseconds;
}
