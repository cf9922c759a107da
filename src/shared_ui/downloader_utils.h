#pragma once
// Pictures over HTTP, kept in the image cache folder (the persistent data folder) under a name
// the caller chooses. A name is downloaded once; from then on the file is served, however old.
//
// Callers run the routine on the registered `instance`, which persists across scene loads, so a
// download under way survives a scene change and its callback still runs. The one picture
// routine of the module: the wall-flick controller runs it too, on itself, with its own names,
// fallback and log lines (Request).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/picture/texture.h"
#include "shared_ui/picture_cache.h"

namespace sp {

class DownloaderUtils : public Component {
 public:
  SP_COMPONENT(DownloaderUtils)
  // Called exactly once per request; with no texture when the download failed without fallback.
  using Callback = std::function<void(std::shared_ptr<Texture>)>;

  static Ref<DownloaderUtils> instance;
  void Start() override;

  // One request of the routine.
  struct Request {
    std::string url;
    std::string localFileName;  // relative to the cache folder (PictureCache says which stay)
    std::shared_ptr<Texture> fallback;
    int32_t maxHeight = 0;  // <= 0: no limit
    CacheNames names = CacheNames::Paths;
    // The caller's voice in the log: the lines' prefix, and the line for an answer that is not
    // a picture (the url follows it).
    const char* owner = "DownloaderUtils";
    const char* notAPicture = "not a picture, not cached: ";
  };
  static Routine Download(Request request, Callback callback);

  // The download routine, not started. `localFileName` is relative to the cache folder and may
  // hold "/"-separated folders; an absolute name, one with "..", or one of the module's own
  // files is fetched and delivered but never read from or written to disk. `maxHeight` <= 0
  // means no limit.
  static Routine DownloadImage(std::string url, std::string localFileName,
                               std::shared_ptr<Texture> fallback, int32_t maxHeight,
                               Callback callback);
  // The same routine, started on this downloader.
  RoutineHandle PerformDownloadAsync(std::string url, std::string localFileName,
                                     std::shared_ptr<Texture> fallback, int32_t maxHeight,
                                     Callback callback);

  // --- the picture work of the routine, for tools and benchmarks ---

  // A response made ready for the cache.
  struct Prepared {
    std::shared_ptr<Texture> texture;  // empty when the response is not a picture
    bool scaled = false;               // taller than the limit, scaled down to it
    std::vector<uint8_t> encoded;      // when scaled (and asked for): the file's new content
  };
  // Decodes `response` into a new texture named `localFileName`; when it is taller than
  // `maxHeight` scales it down (logging the new size) and, if `encode`, encodes it as the file
  // at `localPath` is to hold it: JPEG at quality 90 for ".jpg" and ".jpeg", PNG otherwise.
  static Prepared PrepareDownload(TextureStore& store, std::span<const uint8_t> response,
                                  const std::string& localFileName, const std::string& localPath,
                                  int32_t maxHeight, bool encode);
  // The same on any thread: the texture is in no store, and the log line of the scaling, when
  // there is one, is handed back in `resized` instead of logged.
  static Prepared Prepare(std::span<const uint8_t> response, const std::string& localFileName,
                          const std::string& localPath, int32_t maxHeight, bool encode,
                          std::string& resized);
  // The new width for a picture scaled to `maxHeight` rows: single precision, truncated, at
  // least 1.
  static int ScaledWidth(int width, int height, int32_t maxHeight);
  // ".jpg" or ".jpeg", exactly in lower case, as the last extension of the path's file name.
  static bool StoresAsJpeg(const std::string& localPath);

 private:
  // Replaced before the one this replaced, and still running downloads then.
  std::vector<Ref<DownloaderUtils>> earlier_;
};

}  // namespace sp
