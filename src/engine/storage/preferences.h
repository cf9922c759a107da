#pragma once
// Key-value texts that outlive the process: an engine service.
//
// The store is one JSON object of strings, "preferences.json" in the data folder. Every change
// is written at once (the stores are small, and a game that records a score expects it to
// survive the process being killed right after), through a temporary file and a rename, so the
// file on disk always holds either the old or the new contents. A write that fails is logged
// and retried by the next change, by Save() and at teardown.
//
// A damaged file (not such an object, a value that is not a text, a repeated name, cut short) is
// kept beside it, byte for byte, as "<name>.corrupt-<n>", and the store goes on with what reads
// well: every member whose value is a text, the first of a repeated name, and of a cut file what
// came before the cut; that is written back at once. A damaged file that cannot be moved aside,
// and a file that is there but cannot be read (permissions, an I/O error, a folder in its place),
// are never written over: the store keeps its changes in memory for the run and Save() reports
// false. With no data folder set the store lives in memory only.
#include <map>
#include <string>

#include "engine/core/data_folder.h"

namespace sp {

class Engine;

class Preferences {
 public:
  explicit Preferences(Engine& engine);
  // A store in the given file ("" keeps it in memory).
  explicit Preferences(std::string filePath);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  static constexpr const char* kFileName = kPreferencesFileName;

  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  // Writes unsaved changes; false when the write failed (already logged).
  bool Save();

  const std::string& filePath() const { return path_; }

 private:
  void Load();
  void Changed();

  std::string path_;
  std::map<std::string, std::string> values_;
  bool dirty_ = false;
  bool unreadable_ = false;
};

}  // namespace sp
