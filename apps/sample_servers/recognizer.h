#pragma once
// The image-recognition stand-in: an HTTPS search service on 127.0.0.1.
//
// POST /search with a JPEG (content type image/jpeg) answers a JSON array of the known items seen
// in the picture, best first: [{"score":97,"id":"item-goal"}], or [] when none is. The items are
// the pictures of a folder: DIR/<id>.png, .jpg or .jpeg is the item <id>; or, when DIR/items.json
// exists, that object maps each id to a picture file inside DIR ({"item-goal":"goal.png"}).
//
// The certificate is made fresh at start for 127.0.0.1 and localhost and written to a PEM file,
// which clients trust as their CA bundle; nothing of it is kept after the stand-in stops.
//
// Scripted answers, for failure tests, replace the matching one by one: the n-th request gets the
// n-th answer, and the last one repeats. An answer without a body is the matching answer with the
// given status.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_server.h"
#include "picture_match.h"

namespace sp::host {

struct ScriptedAnswer {
  int status = 200;
  std::optional<std::string> body;  // none: the matching answer
  std::string contentType = "application/json";
  int delayMs = 0;  // before the answer goes out
};

// A JSON array of {"status":N, "body":"...", "contentType":"...", "delayMs":N}, every key
// optional. Throws std::runtime_error naming the fault.
std::vector<ScriptedAnswer> ParseRecognizerScript(std::string_view json);

// The items of a recognition folder, id and picture file, in id order. Throws std::runtime_error
// for a missing folder, a bad items.json, a file outside the folder or an id given twice.
std::vector<std::pair<std::string, std::filesystem::path>> ListRecognitionItems(
    const std::filesystem::path& folder);

// [{"score":S,"id":"..."},...]
std::string MatchesJson(const std::vector<PictureMatch>& matches);

class Recognizer {
 public:
  struct Options {
    std::optional<std::filesystem::path> items;  // none: scripted answers only
    std::vector<ScriptedAnswer> script;          // empty: every answer by matching
  };
  // Hears "POST /search N bytes -> STATUS BODY" for each request, on a server thread, before the
  // answer goes out.
  using RequestLog = std::function<void(const std::string& line)>;

  // Largest accepted body.
  static constexpr size_t kMaxBodyBytes = size_t{16} << 20;

  // Throws std::runtime_error when the items cannot be read, an answer needs matching without
  // items, or the server cannot start.
  Recognizer(Options options, RequestLog log);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  std::string BaseAddress() const { return server_->BaseAddress(); }  // "https://127.0.0.1:PORT"
  const std::filesystem::path& caBundle() const { return caBundle_; }
  std::vector<std::string> ItemIds() const { return index_.Ids(); }
  // Searches received so far, answered or not.
  size_t searches() const;

 private:
  struct Certificate;
  void Handle(const std::string& method, const std::string& path, const std::string& contentType,
              const std::string& body, int& status, std::string& answer, std::string& type);
  bool Sleep(int ms);  // false when the stand-in stops meanwhile

  PictureIndex index_;
  std::vector<ScriptedAnswer> script_;
  RequestLog log_;
  std::filesystem::path folder_;  // holds the PEM file
  std::filesystem::path caBundle_;
  std::unique_ptr<Certificate> certificate_;

  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  size_t searches_ = 0;

  std::unique_ptr<LocalServer> server_;  // last: it stops first
};

// Carries lines from server threads to the thread that owns the output, so they appear in their
// place among the module's events: Post waits (up to a limit) until the owner has printed the
// line, so an answer never reaches the module before its line is out.
class LineRelay {
 public:
  static constexpr int kMaxWaitMs = 2000;

  // Any thread.
  void Post(std::string line);
  // The owner, between frames.
  void Drain(const std::function<void(const std::string&)>& print);
  // While off, Post returns at once and lines wait for the next Drain.
  void SetWaiting(bool waiting);

 private:
  std::mutex mutex_;
  std::condition_variable printed_;
  std::deque<std::string> lines_;
  uint64_t posted_ = 0, done_ = 0;
  bool waiting_ = true;
};

}  // namespace sp::host
