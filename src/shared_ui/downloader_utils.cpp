#include "shared_ui/downloader_utils.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/base/files.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/http_service.h"

namespace sp {
namespace {
void Deliver(const DownloaderUtils::Callback& callback, std::shared_ptr<Texture> texture) {
  if (callback) callback(std::move(texture));
}

std::string_view AsText(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Destroyed objects are freed over a few frames after a decode's sweep, so the pictures that
// only they held go once the engine has freed the last of them: a share a frame, as the objects
// went, since a left scene's hundreds of pictures freed at once cost a frame its budget.
struct SweepWhenFreed {
  static constexpr std::size_t kPerFrame = 64;
  bool sweeping = false;

  explicit SweepWhenFreed(Engine& engine) {
    engine.AddHook(Engine::Phase::Freed, [this] { sweeping = true; });
    engine.AddHook(Engine::Phase::Update, [this, &engine] {
      if (sweeping && engine.Service<TextureStore>().UnloadUnusedAssets(kPerFrame) < kPerFrame)
        sweeping = false;
    });
    engine.AddFrameNeed("PictureSweep", [this] { return sweeping ? 0 : Engine::kNoFrame; });
  }
};

// After a decode: the pictures nothing uses go.
void UnloadUnusedPictures(Engine& engine) {
  engine.Service<SweepWhenFreed>();
  engine.Service<TextureStore>().UnloadUnusedAssets();
}
}  // namespace

// Set only by Start, so it refers to no downloader until one has started.
Ref<DownloaderUtils> DownloaderUtils::instance;

void DownloaderUtils::Start() {
  // The newest downloader serves; the one it replaces stays as a persistent object. One replaced
  // before that goes once no download runs on it, so a host that clears its game again and
  // again keeps one spare downloader, not thousands.
  Engine& engine = Engine::Get();
  if (DownloaderUtils* previous = instance.get(); previous && previous != this) {
    for (const Ref<DownloaderUtils>& old : previous->earlier_) {
      DownloaderUtils* d = old.get();
      if (d && engine.HasRoutines(*d))
        earlier_.push_back(old);
      else if (d)
        engine.Destroy(d->gameObject());
    }
    previous->earlier_.clear();
    earlier_.push_back(instance);
  }
  instance = Ref<DownloaderUtils>(this);
  engine.scenes().DontDestroyOnLoad(gameObject());
  engine.Service<PictureCache>();  // tidied before the first request
}

RoutineHandle DownloaderUtils::PerformDownloadAsync(std::string url, std::string localFileName,
                                                    std::shared_ptr<Texture> fallback,
                                                    int32_t maxHeight, Callback callback) {
  return StartRoutine(DownloadImage(std::move(url), std::move(localFileName), std::move(fallback),
                                    maxHeight, std::move(callback)));
}

Routine DownloaderUtils::DownloadImage(std::string url, std::string localFileName,
                                       std::shared_ptr<Texture> fallback, int32_t maxHeight,
                                       Callback callback) {
  return Download({.url = std::move(url),
                   .localFileName = std::move(localFileName),
                   .fallback = std::move(fallback),
                   .maxHeight = maxHeight},
                  std::move(callback));
}

Routine DownloaderUtils::Download(Request r, Callback callback) {
  Engine& engine = Engine::Get();
  TextureStore& store = engine.Service<TextureStore>();
  PictureCache& cache = engine.Service<PictureCache>();
  const std::string owner = std::string(r.owner) + ": ";
  const std::string localPath = cache.folder() + "/" + r.localFileName;
  Log(localPath);

  const bool onDisk = cache.FileFor(r.localFileName, r.names).has_value();
  bool canWrite = onDisk;
  if (onDisk) {
    try {
      CreateDirectories(ParentFolder(localPath));
    } catch (const std::exception& e) {
      LogError(owner + e.what());
      canWrite = false;
    }
  }

  if (onDisk) {
    // Read and decoded on the cache's worker; this frame and the next go on meanwhile.
    using State = PictureCache::FileLoad::State;
    std::shared_ptr<const PictureCache::FileLoad> load = cache.Load(localPath);
    // A raw pointer: GCC 12 releases a shared_ptr captured in a co_await temporary twice.
    const PictureCache::FileLoad* waiting = load.get();
    if (load->state == State::Loading)
      co_await WaitUntil{[waiting] { return waiting->state != State::Loading; }};
    if (load->state != State::Missing) {
      std::shared_ptr<Texture> texture;
      if (load->state == State::Decoded) {
        texture = store.Create(r.localFileName);
        texture->SharePixels(load->pixels);
      } else {
        // Left in place: the cache never deletes a file, and the fallback shows meanwhile.
        LogError(owner + "cached file is not a picture: " + localPath);
        texture = r.fallback;
      }
      load.reset();
      UnloadUnusedPictures(engine);
      Deliver(callback, std::move(texture));
      co_return;
    }
  }

  HttpRequestPtr request = engine.Service<HttpService>().Get(r.url);
  co_await Await(request);
  if (!request->error().empty()) {
    Log("error: " + request->error());
    Deliver(callback, r.fallback);
    co_return;
  }

  // Decoded, scaled, encoded and written on the cache's worker; the frames go on meanwhile.
  struct Work {
    HttpRequestPtr request;
    Prepared prepared;
    std::string resized, writeError;
    bool done = false;
  };
  auto work = std::make_shared<Work>();
  work->request = request;
  cache.worker().Post([work, name = r.localFileName, localPath, maxHeight = r.maxHeight,
                       canWrite](const std::atomic<bool>&) -> Worker::Finish {
    const std::vector<uint8_t>& body = work->request->body();
    Prepared& p = work->prepared;
    p = Prepare(body, name, localPath, maxHeight, canWrite, work->resized);
    if (p.texture && canWrite) {
      try {
        WriteFileAtomic(localPath, AsText(p.scaled ? p.encoded : body));
      } catch (const std::exception& e) {
        work->writeError = e.what();
      }
    }
    // Handed back on the main thread, which lets the request go there too.
    return [work] { work->done = true; };
  });
  // A raw pointer: GCC 12 releases a shared_ptr captured in a co_await temporary twice.
  const Work* waiting = work.get();
  co_await WaitUntil{[waiting] { return waiting->done; }};
  Prepared prepared = std::move(work->prepared);
  if (!work->resized.empty()) Log(work->resized);
  if (prepared.texture) store.Track(prepared.texture);
  if (!prepared.texture) {
    // Never cached: a stored non-picture would be served broken from then on.
    LogError(owner + r.notAPicture + r.url);
    ReportError(ErrorCode::Decode, "not a picture: " + r.url);
    UnloadUnusedPictures(engine);
    Deliver(callback, r.fallback);
    co_return;
  }
  if (!work->writeError.empty()) {
    // The picture is here all the same; only the cache misses it.
    LogError(owner + work->writeError);
    ReportError(ErrorCode::Storage, "picture not cached: " + work->writeError);
  }
  UnloadUnusedPictures(engine);
  Deliver(callback, std::move(prepared.texture));
}

DownloaderUtils::Prepared DownloaderUtils::PrepareDownload(TextureStore& store,
                                                           std::span<const uint8_t> response,
                                                           const std::string& localFileName,
                                                           const std::string& localPath,
                                                           int32_t maxHeight, bool encode) {
  std::string resized;
  Prepared prepared = Prepare(response, localFileName, localPath, maxHeight, encode, resized);
  store.Track(prepared.texture);
  if (!resized.empty()) Log(resized);
  return prepared;
}

DownloaderUtils::Prepared DownloaderUtils::Prepare(std::span<const uint8_t> response,
                                                   const std::string& localFileName,
                                                   const std::string& localPath, int32_t maxHeight,
                                                   bool encode, std::string& resized) {
  Prepared prepared;
  auto texture = std::make_shared<Texture>(localFileName);
  if (!texture->LoadImage(response)) return prepared;
  if (maxHeight > 0 && texture->height() > maxHeight) {
    const int width = ScaledWidth(texture->width(), texture->height(), maxHeight);
    texture->Resize(width, maxHeight);
    prepared.scaled = true;
    resized = "Resizing Image (" + localFileName + ") to: " + std::to_string(width) + "x" +
              std::to_string(maxHeight);
    if (encode)
      prepared.encoded =
          StoresAsJpeg(localPath) ? texture->EncodeToJPG(90) : texture->EncodeToPNG();
  }
  prepared.texture = std::move(texture);
  return prepared;
}

// Keeps the proportions: 1200x800 limited to 400 gives 1.5 * 400 = 600, and 500x800 limited to 100
// gives 62.5, cut to 62. A picture 1 wide and 4000 high limited to 100 comes to 0.025 and is
// raised to 1. Without a usable height or limit the width is returned as it is, but at least 1.
int DownloaderUtils::ScaledWidth(int width, int height, int32_t maxHeight) {
  if (height <= 0 || maxHeight <= 0) return std::max(1, width);
  const float scaled = float(width) / float(height) * float(maxHeight);
  // Clamped before the conversion, which is undefined beyond the int range.
  return static_cast<int>(std::clamp(scaled, 1.0f, float(1 << 30)));
}

bool DownloaderUtils::StoresAsJpeg(const std::string& localPath) {
  const std::string_view path = localPath;
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the file name.
  // Cutting the folders off first keeps their dots out: "pics.jpg/cover" has no extension and is
  // stored as PNG, as is "photo.JPG".
  const std::string_view file = path.substr(path.rfind('/') + 1);
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = file.substr(dot);
  return extension == ".jpg" || extension == ".jpeg";
}

}  // namespace sp
