#pragma once
// The system's share sheet: offers a file to other applications.
//
// This machine has no share sheet of its own; the module's host layer (the host simulator here)
// registers a handler that receives each request. Without one, sharing reports that it is not
// available. Main thread only.
#include <functional>
#include <optional>
#include <string>

namespace sp {

class Engine;

struct ShareRequest {
  std::string path{};                     // the file to share
  std::optional<std::string> mimeType{};  // guessed from the file name when absent
  std::optional<std::string> subject{};
  std::optional<std::string> text{};
};

struct ShareResult {
  bool shared = false;
  std::string error;  // why not, for the user
  explicit operator bool() const { return shared; }
};

// "audio/mpeg" for .mp3, and so on; "application/octet-stream" for what it does not know.
std::string GuessMimeType(const std::string& path);

class ShareSheet {
 public:
  // Receives the request with its MIME type filled in. A handler that throws makes the share fail
  // with the exception's message.
  using Handler = std::function<void(const ShareRequest& request)>;

  explicit ShareSheet(Engine& engine);

  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  bool available() const { return static_cast<bool>(handler_); }

  // Fails when no handler is set or the file does not exist.
  ShareResult Share(ShareRequest request);

 private:
  Handler handler_;
};

}  // namespace sp
