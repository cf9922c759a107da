#include "engine/storage/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/json_codec.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {
namespace fs = std::filesystem;

namespace {

std::string StorePath(const Engine& engine) {
  const std::string& folder = engine.settings().dataFolder;
  if (folder.empty()) return {};
  return (fs::path(folder) / Preferences::kFileName).string();
}

// Temporary files of writes that a killed process left behind.
void RemoveStrayTemporaries(const std::string& path) {
  fs::path p(path);
  std::string prefix = p.filename().string() + ".tmp";
  std::error_code ec;
  fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && it->is_regular_file(ec)) fs::remove(it->path(), ec);
  }
}

// What reading the file found. "Nothing stored yet" is only ever a file that is not there:
// a file that cannot be read may well hold every score, and must not be written over.
struct ReadOutcome {
  enum Kind { Missing, Read, Failed } kind;
  std::string text;  // the contents, or why they cannot be read
};

ReadOutcome ReadStore(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Nothing can be stored where a folder of the path is missing or is a file.
    if (errno == ENOENT || errno == ENOTDIR) return {ReadOutcome::Missing, {}};
    return {ReadOutcome::Failed, std::strerror(errno)};
  }
  if (S_ISDIR(info.st_mode)) return {ReadOutcome::Failed, "it is a folder"};
  // Non-blocking, so a pipe in its place cannot stall the module.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {ReadOutcome::Failed, std::strerror(errno)};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {ReadOutcome::Failed, "it is not a regular file"};
  }
  std::string text;
  char buffer[16384];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string why = std::strerror(errno);
      ::close(fd);
      return {ReadOutcome::Failed, why};
    }
    text.append(buffer, size_t(n));
  }
  ::close(fd);
  return {ReadOutcome::Read, std::move(text)};
}

// What a store file holds: every member whose value is a text, the first of a repeated name.
// Reading stops at the first syntax error, so a cut file keeps what came before the cut; so does
// a value that breaks the reader's other rules (a name repeated inside it, deep nesting).
struct Entries {
  std::map<std::string, std::string> values;
  std::string problem;  // the first damage found; empty for a sound file
};

Entries ReadEntries(std::string_view text) {
  Entries out;
  auto damage = [&](std::string what) {
    if (out.problem.empty()) out.problem = std::move(what);
  };
  // The module's one JSON reader, member by member.
  JsonReader r(text);
  try {
    if (r.Peek() != '{') {
      damage("it is not a JSON object");
      return out;
    }
    std::string_view name;
    for (auto object = r.BeginObject(); r.NextMember(object, name);) {
      std::string key(name);
      if (r.Peek() != '"') {
        damage("the value of \"" + key + "\" is not a text");
        r.Skip();
        continue;
      }
      std::string value(r.ReadString());
      // A later repeat would silently replace the first: the first one stays.
      if (out.values.contains(key))
        damage("the name \"" + key + "\" is repeated");
      else
        out.values.emplace(std::move(key), std::move(value));
    }
    r.Finish();
  } catch (const std::exception& e) {
    damage(std::string("it does not parse: ") + e.what());
  }
  return out;
}

}  // namespace

Preferences::Preferences(Engine& engine) : Preferences(StorePath(engine)) {}

Preferences::Preferences(std::string filePath) : path_(std::move(filePath)) {
  Load();
}

Preferences::~Preferences() {
  if (dirty_) Save();
}

void Preferences::Load() {
  if (path_.empty()) return;
  RemoveStrayTemporaries(path_);
  ReadOutcome file = ReadStore(path_);
  if (file.kind == ReadOutcome::Missing) return;  // nothing stored yet
  if (file.kind == ReadOutcome::Failed) {
    unreadable_ = true;
    LogError("Preferences: " + path_ + " cannot be read (" + file.text +
             "); it is left as it is and changes are kept in memory only");
    ReportError(ErrorCode::Storage, "preferences " + path_ + " cannot be read: " + file.text);
    return;
  }
  // Editors on some systems start a UTF-8 file with a byte-order mark.
  std::string_view text = file.text;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Entries read = ReadEntries(text);
  if (read.problem.empty()) {
    values_ = std::move(read.values);
    return;
  }

  std::string kept;
  bool movedAside = false;
  std::error_code ec;
  for (int n = 1; n < 10000 && kept.empty(); ++n) {
    std::string candidate = path_ + ".corrupt-" + std::to_string(n);
    if (fs::exists(candidate, ec)) continue;
    fs::rename(path_, candidate, ec);
    movedAside = !ec;
    kept = ec ? "could not be moved aside (" + ec.message() + ")" : "kept as " + candidate;
  }
  values_ = std::move(read.values);
  const std::string going =
      values_.empty()
          ? "starting with empty preferences"
          : "going on with the " + std::to_string(values_.size()) +
                (values_.size() == 1 ? " entry that reads" : " entries that read") + " well";
  // The only copy of the damaged file is never written over.
  if (!movedAside) unreadable_ = true;
  LogError("Preferences: " + path_ + " is damaged (" + read.problem + "); " + kept + ", " + going +
           (movedAside ? "" : ", changes kept in memory only"));
  ReportError(ErrorCode::Storage, "preferences " + path_ + " are damaged: " + read.problem);
  // What was read is the store from now on, also for the next start.
  if (movedAside && !values_.empty()) Changed();
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool Preferences::HasKey(const std::string& key) const {
  return values_.contains(key);
}

void Preferences::SetString(const std::string& key, const std::string& value) {
  auto [it, inserted] = values_.try_emplace(key, value);
  if (!inserted) {
    if (it->second == value && !dirty_) return;
    it->second = value;
  }
  Changed();
}

void Preferences::DeleteKey(const std::string& key) {
  if (values_.erase(key) == 0 && !dirty_) return;
  Changed();
}

void Preferences::DeleteAll() {
  if (values_.empty() && !dirty_) return;
  values_.clear();
  Changed();
}

void Preferences::Changed() {
  dirty_ = true;
  Save();
}

bool Preferences::Save() {
  if (unreadable_) return false;  // logged when loading
  if (path_.empty()) {
    dirty_ = false;
    return true;
  }
  boost::json::object doc;
  for (const auto& [key, value] : values_) doc[key] = value;
  try {
    CreateDirectories(ParentFolder(path_));
    WriteFileAtomic(path_, boost::json::serialize(doc));
  } catch (const std::exception& e) {
    LogError(std::string("Preferences: ") + e.what());
    ReportError(ErrorCode::Storage, std::string("preferences not saved: ") + e.what());
    dirty_ = true;
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace sp
