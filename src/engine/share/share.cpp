/*
 * Hands a file to the handler the host has set and reports the outcome as a ShareResult. Share
 * checks for a handler first and the file second, fills in the MIME type through GuessMimeType,
 * then calls the handler. What the handler throws becomes error text and does not reach the
 * caller.
 */
#include "engine/share/share.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "engine/base/files.h"
#include "engine/core/log.h"

namespace sp {

std::string GuessMimeType(const std::string& path) {
  static constexpr std::array<std::pair<const char*, const char*>, 12> kTypes{{
      {".mp3", "audio/mpeg"},
      {".m4a", "audio/mp4"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".mp4", "video/mp4"},
      {".txt", "text/plain"},
      {".json", "application/json"},
      {".pdf", "application/pdf"},
  }};
  size_t dot = path.rfind('.');
  size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: "music.v2/track" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "application/octet-stream";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (auto& [suffix, type] : kTypes)
    if (ext == suffix) return type;
  return "application/octet-stream";
}

ShareSheet::ShareSheet(Engine&) {}

ShareResult ShareSheet::Share(ShareRequest request) {
  if (!handler_) {
    Log("ShareSheet: sharing is not available on this device");
    return {false, "Sharing is not available"};
  }
  if (request.path.empty() || !FileExists(request.path))
    return {false, "File not found: " + request.path};
  // An empty type counts as absent, while a type given by the caller is kept unchecked.
  if (!request.mimeType || request.mimeType->empty())
    request.mimeType = GuessMimeType(request.path);
  Handler handler = handler_;  // the handler may replace itself
  try {
    handler(request);
  } catch (const std::exception& e) {
    return {false, e.what()};
  } catch (...) {
    return {false, "Sharing failed"};
  }
  return {true, {}};
}

}  // namespace sp
