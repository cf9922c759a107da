/*
 * Keeps string preferences in memory and mirrors them to one JSON file in the data folder.
 * Construction loads the file; each effective change goes through Changed, which writes the whole
 * map again at once. dirty_ marks changes that have not reached the disk, so that the next
 * modifying call or the destructor tries again. With an empty path everything works in memory
 * only.
 */
#include "platform/storage/preferences.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/base/files.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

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
  // Matches by prefix: next to "x.json" both "x.json.tmp" and "x.json.tmp7" are removed.
  std::string prefix = p.filename().string() + ".tmp";
  std::error_code ec;
  fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  // A file that cannot be removed does not end the walk, because increment resets ec before the
  // condition looks at it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && it->is_regular_file(ec)) fs::remove(it->path(), ec);
  }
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
  std::optional<std::string> text = ReadTextFile(path_);
  if (!text) return;  // nothing stored yet
  std::string problem;
  try {
    boost::json::value doc = boost::json::parse(*text);
    if (!doc.is_object()) {
      problem = "it is not a JSON object";
    } else {
      // Filled separately and moved into values_ only when each entry was a string, so a damaged
      // file never leaves half of its values behind.
      std::map<std::string, std::string> read;
      for (const auto& [key, value] : doc.as_object()) {
        if (!value.is_string()) {
          problem = "the value of \"" + std::string(key) + "\" is not a text";
          break;
        }
        read[std::string(key)] = std::string(value.as_string());
      }
      if (problem.empty()) {
        values_ = std::move(read);
        return;
      }
    }
  } catch (const std::exception& e) {
    problem = std::string("it does not parse: ") + e.what();
  }

  std::string kept;
  std::error_code ec;
  // Moves the damaged file out of the way of the next Save, under the first free number: if
  // ".corrupt-1" exists, ".corrupt-2" is used. kept is set whether or not the rename works, which
  // ends the loop.
  for (int n = 1; n < 10000 && kept.empty(); ++n) {
    std::string candidate = path_ + ".corrupt-" + std::to_string(n);
    if (fs::exists(candidate, ec)) continue;
    fs::rename(path_, candidate, ec);
    kept = ec ? "could not be moved aside (" + ec.message() + ")" : "kept as " + candidate;
  }
  LogError("Preferences: " + path_ + " is damaged (" + problem + "); " + kept +
           ", starting with empty preferences");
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
    // Setting an equal value costs no write, unless an earlier write failed; then even this call
    // retries it.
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
  // Without a path there is nothing to write, and that counts as success.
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
    // Write errors are logged and reported by the return value, not thrown, so a setter keeps its
    // new value in memory even when the disk refuses it.
    dirty_ = true;
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace sp
