/*
 * Runs a picture downloader with a disk cache against a real HTTP server on the local machine and
 * checks what it delivers, stores and logs. The fixture starts the server on its own thread, loads
 * a scene that holds the downloader and points the data folder into a temporary one. A typical
 * test sends a request through the registered instance, steps frames until the callback has run,
 * then looks at the texture, the count of server hits and the files. The hit count and the flag
 * that releases a slow body are shared with the server's threads. The rule tests at the end of
 * their groups call static functions and need neither engine nor server.
 */
#include "shared_ui/downloader_utils.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "engine/base/files.h"
#include "engine/picture/image.h"
#include "support/engine_fixture.h"
#include "support/local_net.h"
#include "support/worker_hold.h"

namespace sp {
namespace {

using testing::ClosedPort;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Pixels go in row by row as opaque RGBA. The casts wrap at 256, so x = 37 gives red 259 - 256 =
// 3; the same size gives the same bytes each time.
Bitmap Picture(int width, int height) {
  Bitmap image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.rgba.insert(image.rgba.end(), {uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y), 255});
  return image;
}

// What the server sends for "/png/WxH" and "/jpeg/WxH"; made once, from either thread.
Bytes Served(const std::string& format, int width, int height) {
  // Server handlers and the test body can ask at the same moment, so the map is only touched under
  // this lock.
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, int>, Bytes> made;
  std::lock_guard lock(mutex);
  // try_emplace adds an empty entry when the key is new and says so in `fresh`. Later calls get
  // the stored bytes, which lets a test compare a cached file with what was sent.
  auto [it, fresh] = made.try_emplace({format, width, height});
  if (fresh) {
    Bitmap image = Picture(width, height);
    it->second = format == "png" ? EncodePng(image) : EncodeJpeg(image, 95);
  }
  // The result is a copy, made before the lock is let go, so callers share nothing with the map.
  return it->second;
}

// The stream is a temporary that closes at the end of the statement, so the data is in the file on
// return. The parent folder must exist already, since a stream creates none.
void WriteFile(const fs::path& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// When nothing can be read the result is empty, so a comparison with expected bytes fails as a
// normal test failure.
Bytes Read(const fs::path& path) {
  return ReadBinaryFile(path.string()).value_or(Bytes{});
}

// Counts callbacks instead of noting just one, so that a second delivery shows up. Holding the
// texture also keeps it alive, which matters to the tests that free unused ones.
struct Delivery {
  int calls = 0;
  TexturePtr texture;
};
using DeliveryPtr = std::shared_ptr<Delivery>;

// The callback owns a share of the record, so it can still write to it if the caller has dropped
// its own.
DownloaderUtils::Callback Record(const DeliveryPtr& d) {
  return [d](TexturePtr t) {
    ++d->calls;
    d->texture = std::move(t);
  };
}

// Starts a download when its object starts, as the scenes' views do.
class Requester : public Component {
 public:
  SP_COMPONENT(Requester)
  Requester(std::string url, DeliveryPtr delivery)
      : url_(std::move(url)), delivery_(std::move(delivery)) {}
  void Start() override {
    // The callback may run after this component is destroyed. It therefore captures a Ref, which
    // then tests false, and its own share of the delivery instead of using members.
    Ref<Requester> self(this);
    auto d = delivery_;
    DownloaderUtils::instance->PerformDownloadAsync(
        url_, "views/slow.png", nullptr, 128, [self, d](TexturePtr t) {
          d->texture = std::move(t);
          ++d->calls;
          EXPECT_FALSE(self);  // its scene is gone by now
        });
  }

 private:
  std::string url_;
  DeliveryPtr delivery_;
};

class DownloaderTest : public testing::EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    // The process id and the test name keep runs at the same time apart. A folder left by an
    // earlier run with the same name is removed first.
    base_ = fs::temp_directory_path() /
            ("sp_downloader_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_);
    data_ = base_ / "data";
    // The folder is only named here; tests that plant files create it themselves.
    settings.dataFolder = data_.string();
  }

  void SetUp() override {
    EngineTest::SetUp();
    // The groups of the pattern are format, width and height: "/png/800x600" is answered with
    // Served("png", 800, 600).
    server_.Get(
        R"(/(png|jpeg)/(\d+)x(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
          // Counted in the handler, so an unchanged count proves that a picture came from disk.
          ++hits_;
          Bytes body = Served(req.matches[1], std::stoi(req.matches[2]), std::stoi(req.matches[3]));
          res.set_content(std::string(body.begin(), body.end()),
                          "image/" + std::string(req.matches[1]));
        });
    server_.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.status = 404;
      res.set_content("no such picture", "text/plain");
    });
    // The status stays at the default success, so only the body shows that this is no picture.
    server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("<html>a captive portal</html>", "text/html");
    });
    // A picture whose body waits until the test lets it go.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the body is held back, so a test can wait for a hit to know that the
      // request is under way.
      ++hits_;
      // The provider is called again with the offset reached so far: 10 bytes at offset 0, the
      // rest at offset 10 after the release, then the end of the stream.
      res.set_chunked_content_provider("image/png", [this](size_t offset, httplib::DataSink& sink) {
        const Bytes body = Served("png", 400, 300);
        if (offset == 0) return sink.write(reinterpret_cast<const char*>(body.data()), 10);
        if (offset == 10) {
          std::unique_lock lock(mutex_);
          // The predicate covers a release that came before the wait as well as a spurious
          // wake-up. The 30 s limit lets the handler end even if no release comes.
          released_.wait_for(lock, 30s, [this] { return release_; });
          return sink.write(reinterpret_cast<const char*>(body.data()) + 10, body.size() - 10);
        }
        sink.done();
        return true;
      });
    });
    // Binding comes before the thread starts, so the port is known here and URLs can be built from
    // it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks until stop(), hence the thread. The loop that follows holds the
    // set-up back until the server runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);

    engine->scenes().Register("StartScene", [](Scene& s) {
      s.CreateObject("DownloaderUtils").AddComponent<DownloaderUtils>();
    });
    // Has no downloader of its own, so a download that ends here was carried by the one from the
    // start scene.
    engine->scenes().Register("Other", [](Scene& s) { s.CreateObject("Nothing"); });
    engine->scenes().LoadScene("StartScene");
    engine->Frame(1.0 / 30);  // the downloader registers itself when it starts
    ASSERT_TRUE(DownloaderUtils::instance);
  }

  void TearDown() override {
    // A handler still holding back its body must be let go first, or ending the server would wait
    // for it, up to the 30 s limit.
    Release();
    EngineTest::TearDown();
    // Makes listen_after_bind return; without it the join would never end.
    server_.stop();
    thread_.join();
    // With an error code the clean-up calls report a failure there instead of throwing.
    std::error_code ec;
    fs::permissions(base_, fs::perms::all, ec);
    fs::remove_all(base_, ec);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void Release() {
    // Setting the flag under the mutex closes the gap between a handler's check and its sleep, in
    // which a notification would be lost. The flag is never reset, so later slow bodies in the
    // same test go out at once.
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  TextureStore& store() { return engine->Service<TextureStore>(); }

  // Frames of real time until `done` holds; false after 10 s.
  bool FramesUntil(const std::function<bool()>& done) {
    // The network and the worker run in real time while a frame counts as a fixed 1/30 s, so the
    // limit is taken from a steady clock and not from frames.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Tested before the limit and before the first frame: a condition that holds already costs no
    // frame.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(1.0 / 30);
      // Gives the server and worker threads time to run between frames.
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // One request through the registered downloader, run to its callback and a few frames on.
  Delivery Download(const std::string& url, const std::string& name, TexturePtr fallback,
                    int32_t maxHeight) {
    auto d = std::make_shared<Delivery>();
    DownloaderUtils::instance->PerformDownloadAsync(url, name, std::move(fallback), maxHeight,
                                                    Record(d));
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(FramesUntil([&] { return d->calls > 0; })) << name;
    // Extra frames bring out a second callback and give the work that follows a delivery time to
    // run.
    Frames(3);
    EXPECT_EQ(d->calls, 1) << name;
    // The copy holds the texture too, so it lives as long as the caller keeps the result.
    return *d;
  }

  // The data folder lies one level below the base, so a file written one level too high still
  // lands where a test can find it.
  fs::path base_, data_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> hits_{0};
  // Guards release_; the condition variable is used with it.
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

TEST_F(DownloaderTest, AMissDownloadsAndStoresAHitReadsTheFileOnly) {
  // Only a weak pointer is kept, so the texture can expire as soon as the store lets go of it.
  std::weak_ptr<Texture> orphan = store().Create("orphan");
  Delivery miss = Download(Url("/png/800x600"), "col/clubs/logo.png", nullptr, 128);
  ASSERT_TRUE(miss.texture);
  EXPECT_EQ(miss.texture->width(), 170);  // 800 / 600 x 128 = 170.67, truncated
  EXPECT_EQ(miss.texture->height(), 128);
  EXPECT_EQ(hits_, 1);
  EXPECT_TRUE(orphan.expired());  // assets nobody holds are freed after the download
  EXPECT_TRUE(Logged((data_ / "col/clubs/logo.png").string()));
  EXPECT_TRUE(Logged("Resizing Image (col/clubs/logo.png) to: 170x128"));

  orphan = store().Create("orphan");
  // The address offers 64x64, which is below the limit and would arrive unscaled. A width of 170
  // therefore proves that the stored file was used.
  Delivery hit = Download(Url("/png/64x64"), "col/clubs/logo.png", nullptr, 128);
  EXPECT_EQ(hits_, 1);  // another address, the same name: no request
  ASSERT_TRUE(hit.texture);
  EXPECT_EQ(hit.texture->width(), 170);
  EXPECT_EQ(hit.texture->height(), 128);
  EXPECT_EQ(hit.texture->pixels(), miss.texture->pixels());  // PNG keeps the scaled pixels
  EXPECT_TRUE(orphan.expired());                             // and after the decode of the file
  EXPECT_EQ(store().Count(), 2u);  // only the two delivered textures are left
  EXPECT_TRUE(errors.empty());
}

// Two things decide the file: a picture higher than the limit is scaled and encoded anew, in the
// format its cache name asks for; one that fits keeps the bytes the server sent.
TEST_F(DownloaderTest, TheNameAndTheLimitDecideWhatIsStored) {
  enum class Stored { Unchanged, Png, Jpeg };
  struct Case {
    std::string path;  // served
    std::string name;
    int32_t maxHeight;
    int width, height;  // delivered and stored
    Stored stored;
  };
  // The name wins over the format served: a PNG stored as "x.jpeg" becomes a JPEG, and only the
  // last ending counts, so "x.jpg.png" is a PNG. A height equal to the limit is not scaled, and a
  // limit of 0 or below means none.
  const Case cases[] = {
      {"/png/800x600", "x.png", 128, 170, 128, Stored::Png},
      {"/png/800x600", "x.JPG", 128, 170, 128, Stored::Png},  // only lower case means JPEG
      {"/png/800x600", "x.jpeg", 128, 170, 128, Stored::Jpeg},
      {"/jpeg/160x120", "x.jpg", 32, 42, 32, Stored::Jpeg},  // 42.67
      {"/jpeg/160x120", "x.jpg.png", 32, 42, 32, Stored::Png},
      {"/jpeg/160x120", "noext", 32, 42, 32, Stored::Png},
      {"/png/800x600", "a/b/c/deep.png", 256, 341, 256, Stored::Png},
      {"/png/3x1000", "tall.png", 128, 1, 128, Stored::Png},  // 0.38 wide: kept at 1
      {"/png/150x100", "hundred.png", 128, 150, 100, Stored::Unchanged},
      {"/png/300x128", "exact.png", 128, 300, 128, Stored::Unchanged},
      {"/jpeg/800x600", "nolimit.jpg", 0, 800, 600, Stored::Unchanged},
      {"/png/100x60", "nolimit.png", 0, 100, 60, Stored::Unchanged},
      {"/png/160x120", "negative.png", -1, 160, 120, Stored::Unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delivery d = Download(Url(c.path), c.name, nullptr, c.maxHeight);
    ASSERT_TRUE(d.texture);
    EXPECT_EQ(d.texture->width(), c.width);
    EXPECT_EQ(d.texture->height(), c.height);
    const Bytes file = Read(data_ / c.name);
    switch (c.stored) {
      case Stored::Unchanged: {
        // For "/png/150x100" the second slash is at 4, so three characters from 1 give "png".
        const std::string format = c.path.substr(1, c.path.find('/', 1) - 1);
        // Neither format name contains an x, so the first one found separates the sizes. stoi
        // stops at it, so "150x100" reads as 150.
        const size_t x = c.path.find('x');
        const int w = std::stoi(c.path.substr(c.path.rfind('/') + 1));
        const int h = std::stoi(c.path.substr(x + 1));
        EXPECT_EQ(file, Served(format, w, h));  // byte for byte
        break;
      }
      case Stored::Png:
        // The signature settles only the format; the size is checked below by decoding the file.
        EXPECT_TRUE(LooksLikePng(file));
        break;
      case Stored::Jpeg:
        EXPECT_TRUE(LooksLikeJpeg(file));
        break;
    }
    // Decoding what is on disk shows that the file holds the delivered size, not just the texture
    // in memory.
    std::optional<Bitmap> reread = DecodeImage(file);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->width, c.width);
    EXPECT_EQ(reread->height, c.height);
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(DownloaderTest, NamesThatLeaveTheFolderAreFetchedButNeverOnDisk) {
  // "data/../x.png" resolves only if the data folder exists. Without it the planted file could not
  // be reached and the test would prove nothing.
  fs::create_directories(data_);
  // At 7x7 it differs from the expected 42x32, so reading it by mistake would show in the texture.
  const Bytes planted = Served("png", 7, 7);
  WriteFile(base_ / "x.png", planted);  // where "../x.png" points
  const std::string names[] = {"../x.png", "/abs.png", "", "a//b.png", "./x.png", "a/../x.png"};
  int expectedHits = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 2; ++round) {  // never cached, so fetched each time
      Delivery d = Download(Url("/png/160x120"), name, nullptr, 32);
      // Six names in two rounds make twelve requests; a round served from disk would leave the
      // count behind.
      EXPECT_EQ(hits_, ++expectedHits);
      ASSERT_TRUE(d.texture);  // scaled all the same
      EXPECT_EQ(d.texture->width(), 42);
      EXPECT_EQ(d.texture->height(), 32);
    }
  }
  EXPECT_EQ(Read(base_ / "x.png"), planted);
  EXPECT_FALSE(fs::exists("/abs.png"));
  std::vector<fs::path> written;
  // Lists the whole tree, so a file written under an unexpected name is caught too. The order of a
  // directory walk is unspecified, hence the sort.
  for (auto& e : fs::recursive_directory_iterator(base_)) written.push_back(e.path());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<fs::path>{base_ / "data", base_ / "x.png"}));
}

TEST_F(DownloaderTest, TheModulesOwnFilesAreNeverTakenByACacheName) {
  // With the folder in place, a write to "audio_files/clip.png" could not fail merely because the
  // folder was missing.
  fs::create_directories(data_ / "audio_files");
  const Bytes store = {'{', '"', 'k', '"', ':', '"', 'v', '"', '}'};
  WriteFile(data_ / "preferences.json", store);
  // Covers the store's file in two letter cases, names that continue it after a dot, the audio
  // folder, and the ending of temporary files at the top level and in a folder.
  const std::string names[] = {"preferences.json",           "Preferences.JSON",
                               "preferences.json.corrupt-1", "preferences.json.tmp12_0",
                               "audio_files/clip.png",       "col/x.png.tmp4_2"};
  int expectedHits = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (int round = 0; round < 2; ++round) {  // never cached, so fetched each time
      Delivery d = Download(Url("/png/40x30"), name, nullptr, 128);
      EXPECT_EQ(hits_, ++expectedHits);
      ASSERT_TRUE(d.texture);
      EXPECT_EQ(d.texture->width(), 40);
    }
    // The store's file was planted above, and a file system that ignores case finds it under the
    // capital name too. For these two the unchanged content is checked after the loop instead.
    if (name != "preferences.json" && name != "Preferences.JSON") {
      EXPECT_FALSE(fs::exists(data_ / name));
    }
  }
  EXPECT_EQ(Read(data_ / "preferences.json"), store);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DownloaderTest, AFailedDownloadDeliversTheFallbackAndStoresNothing) {
  TexturePtr fallback = store().Create("fallback", 4, 4);
  struct Case {
    std::string url;
    bool withFallback;
    std::string logged;
  };
  // A connection that fails has no status line to log, so for the closed port only the start of
  // the message is compared.
  const Case cases[] = {
      {Url("/missing"), true, "error: HTTP/1.1 404 Not Found"},
      {Url("/missing"), false, "error: HTTP/1.1 404 Not Found"},
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/png/10x10", true, "error: "},
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/png/10x10", false, "error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Otherwise a message from the case before could satisfy the check.
    logs.clear();
    Delivery d = Download(c.url, "failed.png", c.withFallback ? fallback : nullptr, 128);
    // Compares pointers: the very texture passed in must come back, or null when none was given.
    EXPECT_EQ(d.texture, c.withFallback ? fallback : nullptr);
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_FALSE(fs::exists(data_ / "failed.png"));
  }
  // Nothing was stored, so the name goes to the network again.
  const int before = hits_;
  // The fallback is 4 wide, so a width of 20 shows that the picture itself was delivered.
  Delivery later = Download(Url("/png/20x20"), "failed.png", fallback, 128);
  EXPECT_EQ(hits_, before + 1);
  ASSERT_TRUE(later.texture);
  EXPECT_EQ(later.texture->width(), 20);
  EXPECT_TRUE(fs::exists(data_ / "failed.png"));
}

TEST_F(DownloaderTest, AnAnswerThatIsNoPictureIsNeverCached) {
  TexturePtr fallback = store().Create("fallback", 4, 4);
  // With and without a fallback, what was given comes back. The page is requested both times
  // because the first answer was not stored.
  for (TexturePtr given : {fallback, TexturePtr()}) {
    errors.clear();
    Delivery d = Download(Url("/page"), "portal.png", given, 128);
    EXPECT_EQ(d.texture, given);
    EXPECT_EQ(ErrorsContaining("DownloaderUtils: not a picture, not cached: " + Url("/page")), 1);
    EXPECT_FALSE(fs::exists(data_ / "portal.png"));
  }
  EXPECT_EQ(hits_, 2);
  EXPECT_EQ(store().Count(), 1u);  // the texture the page was decoded into is freed
}

TEST_F(DownloaderTest, ACacheThatCannotBeWrittenStillDeliversThePicture) {
  struct Case {
    std::string name;
    std::function<void()> block;
    std::string error;
  };
  // Both cases put something in the way on disk, so that saving fails while the network works.
  const Case cases[] = {
      // The data folder is a file, so no folder can be made in it (root ignores permissions).
      {"clubs/logo.png", [&] { WriteFile(data_, {'x'}); },
       "DownloaderUtils: cannot create folder: " + (data_ / "clubs").string()},
      // A folder where the file should go.
      {"taken.png", [&] { fs::create_directories(data_ / "taken.png"); },
       "DownloaderUtils: cannot write file: " + (data_ / "taken.png").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Clears the obstacle of the case before; remove_all also takes a plain file, which is what
    // the first case leaves in place of the folder.
    fs::remove_all(data_, ec);
    c.block();
    errors.clear();
    Delivery d = Download(Url("/png/800x600"), c.name, nullptr, 128);
    ASSERT_TRUE(d.texture);
    EXPECT_EQ(d.texture->width(), 170);
    // On a mismatch the first logged error is printed to show what happened instead.
    EXPECT_EQ(ErrorsContaining(c.error), 1) << (errors.empty() ? "" : errors.front());
  }
}

// Every user of a cached file shows the one decode of it; a texture that changes its pixels
// takes its own, and the next user still gets the file's.
TEST_F(DownloaderTest, HitsOfOneFileShareOneDecode) {
  fs::create_directories(data_ / "col");
  // A limit of 0 stores the picture as served, so the later hits decode a 64x64 file.
  Delivery miss = Download(Url("/png/64x64"), "col/shared.png", nullptr, 0);
  ASSERT_TRUE(miss.texture);
  Delivery first = Download(Url("/png/64x64"), "col/shared.png", nullptr, 0);
  Delivery second = Download(Url("/png/64x64"), "col/shared.png", nullptr, 0);
  ASSERT_TRUE(first.texture && second.texture);
  // Two texture objects over one pixel buffer: each user can be changed or freed on its own.
  EXPECT_NE(first.texture, second.texture);
  EXPECT_EQ(first.texture->sharedPixels(), second.texture->sharedPixels());
  EXPECT_EQ(engine->Service<PictureCache>().decodedFiles(), 1u);

  // Copied before the resize, which replaces what this texture shows.
  const std::vector<uint8_t> fromFile = first.texture->pixels();
  first.texture->Resize(8, 8);
  Delivery third = Download(Url("/png/64x64"), "col/shared.png", nullptr, 0);
  ASSERT_TRUE(third.texture);
  // The third hit still gets 64x64 although the first texture is 8x8 by now, so the resize did not
  // reach the shared pixels.
  EXPECT_EQ(third.texture->width(), 64);
  EXPECT_EQ(third.texture->pixels(), fromFile);
  EXPECT_EQ(hits_, 1);
}

// The shared decode lasts while something shows it: once the store frees the last texture of
// the file, the cache lets go of its pixels too, however few files it holds.
TEST_F(DownloaderTest, ADecodeNobodyShowsIsLetGoWithItsTexture) {
  fs::create_directories(data_ / "col");
  // The result is dropped at once, so this texture does not keep the file's pixels in use.
  Download(Url("/png/64x64"), "col/gone.png", nullptr, 0);
  PictureCache& cache = engine->Service<PictureCache>();
  {
    // The texture is held until the block ends; only after that can the store free it.
    Delivery hit = Download(Url("/png/64x64"), "col/gone.png", nullptr, 0);
    ASSERT_TRUE(hit.texture);
    EXPECT_EQ(cache.decodedFiles(), 1u);
    Frames(3);
    EXPECT_EQ(cache.decodedFiles(), 1u) << "let go while still shown";
  }
  // Freeing happens in two steps: the store drops the unused texture, then the cache notices in
  // the next frame.
  engine->Service<TextureStore>().UnloadUnusedAssets();
  Frames(1);
  EXPECT_EQ(cache.decodedFiles(), 0u);
}

// A hit reads and decodes its file on the cache's worker, never in a frame: while the worker is
// busy the frames go on and the hits wait, and hits of one file at once share one decode.
TEST_F(DownloaderTest, HitsAreReadOffTheFramesAndDecodedOnceForAll) {
  fs::create_directories(data_ / "col");
  // The file is planted directly and is 40 wide while the address offers 64, so a width of 40 and
  // zero hits both point to the disk.
  const Bytes png = Texture("file", 40, 30).EncodeToPNG();
  WriteFile(data_ / "col/held.png", png);
  PictureCache& cache = engine->Service<PictureCache>();
  // Keeps the cache's worker occupied until Open(), so the hits below have to queue.
  testing::WorkerHold hold(cache.worker());
  std::vector<std::shared_ptr<Delivery>> hits;
  for (int i = 0; i < 3; ++i) {
    hits.push_back(std::make_shared<Delivery>());
    DownloaderUtils::instance->PerformDownloadAsync(Url("/png/64x64"), "col/held.png", nullptr, 0,
                                                    Record(hits.back()));
  }
  // Ten frames must pass without a delivery; reading the file inside a frame would call back here.
  Frames(10);
  for (const auto& d : hits) EXPECT_EQ(d->calls, 0) << "a hit was read in a frame";
  hold.Open();
  ASSERT_TRUE(FramesUntil([&] {
    return std::all_of(hits.begin(), hits.end(), [](const auto& d) { return d->calls > 0; });
  }));
  for (const auto& d : hits) {
    ASSERT_TRUE(d->texture);
    EXPECT_EQ(d->texture->width(), 40);
    EXPECT_EQ(d->texture->sharedPixels(), hits[0]->texture->sharedPixels());
  }
  EXPECT_EQ(cache.decodedFiles(), 1u);
  EXPECT_EQ(hits_, 0);
}

TEST_F(DownloaderTest, ACachedFileThatDoesNotDecodeGivesTheFallbackAndStays) {
  fs::create_directories(data_ / "col");
  // Starts like a PNG but breaks off, so the decode fails.
  const Bytes broken = {0x89, 'P', 'N', 'G', 1, 2, 3};
  WriteFile(data_ / "col/broken.png", broken);
  TexturePtr fallback = store().Create("fallback", 4, 4);
  Delivery d = Download(Url("/png/800x600"), "col/broken.png", fallback, 128);
  EXPECT_EQ(d.texture, fallback);
  // The address would give a good picture, yet no request is made: a file that exists counts as a
  // hit even when it is broken.
  EXPECT_EQ(hits_, 0);
  EXPECT_EQ(ErrorsContaining("DownloaderUtils: cached file is not a picture: " +
                             (data_ / "col/broken.png").string()),
            1);
  EXPECT_EQ(Read(data_ / "col/broken.png"), broken);
  EXPECT_EQ(store().Count(), 1u);
}

TEST_F(DownloaderTest, FramesGoOnWhileASlowBodyArrives) {
  auto d = std::make_shared<Delivery>();
  DownloaderUtils::instance->PerformDownloadAsync(Url("/slow"), "slow.png", nullptr, 128,
                                                  Record(d));
  const uint64_t start = engine->frameCount();
  // Each turn sleeps, so the server has at least 60 ms to send its first ten bytes while frames go
  // on.
  for (int i = 0; i < 30; ++i) {
    engine->Frame(1.0 / 30);
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(engine->frameCount(), start + 30);
  EXPECT_EQ(d->calls, 0);
  Release();
  ASSERT_TRUE(FramesUntil([&] { return d->calls > 0; }));
  ASSERT_TRUE(d->texture);
  // The held body is 400x300: 400 / 300 x 128 = 170.67, truncated to 170.
  EXPECT_EQ(d->texture->width(), 170);
  EXPECT_EQ(d->texture->height(), 128);
}

TEST_F(DownloaderTest, ADownloadOutlivesTheSceneThatAskedForIt) {
  auto d = std::make_shared<Delivery>();
  engine->scenes().Register(
      "Game", [&](Scene& s) { s.CreateObject("View").AddComponent<Requester>(Url("/slow"), d); });
  engine->scenes().LoadScene("Game");
  // The request must have reached the server before the scene changes, so that the change falls in
  // the middle of the download.
  ASSERT_TRUE(FramesUntil([&] { return hits_ == 1; }));
  engine->scenes().LoadScene("Other");
  Frames(2);
  // Released only after the requester's scene is gone, which the check inside its callback relies
  // on.
  Release();
  ASSERT_TRUE(FramesUntil([&] { return d->calls > 0; }));
  Frames(3);
  EXPECT_EQ(d->calls, 1);
  ASSERT_TRUE(d->texture);
  EXPECT_EQ(d->texture->height(), 128);
  EXPECT_TRUE(fs::exists(data_ / "views/slow.png"));
}

TEST_F(DownloaderTest, DownloadImageOnlyBuildsTheRoutine) {
  auto d = std::make_shared<Delivery>();
  // Only builds the routine; nothing runs until StartRoutine takes it over. The frames that follow
  // show neither a request nor a log line.
  Routine routine =
      DownloaderUtils::DownloadImage(Url("/png/40x30"), "later.png", nullptr, 128, Record(d));
  Frames(5);
  EXPECT_EQ(hits_, 0);
  EXPECT_FALSE(Logged("later.png"));
  DownloaderUtils::instance->StartRoutine(std::move(routine));
  ASSERT_TRUE(FramesUntil([&] { return d->calls > 0; }));
  ASSERT_TRUE(d->texture);
  EXPECT_EQ(d->texture->width(), 40);
}

TEST_F(DownloaderTest, TheNewestDownloaderServesAndTheOldOneStays) {
  DownloaderUtils* first = DownloaderUtils::instance.get();
  engine->scenes().LoadScene("StartScene");
  engine->Frame(1.0 / 30);
  DownloaderUtils* second = DownloaderUtils::instance.get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // The older object keeps the lower index. Finding the first component there shows that it
  // outlived the second load and that its pointer is still good.
  EXPECT_EQ(engine->scenes().FindPath("DownloaderUtils[0]")->GetComponent<DownloaderUtils>(),
            first);
  EXPECT_EQ(engine->scenes().FindPath("DownloaderUtils[1]")->GetComponent<DownloaderUtils>(),
            second);
}

// A data folder in which writes were killed mid-way before this start.
class DownloaderStartTest : public DownloaderTest {
 protected:
  // The base sets the paths and empties the folder, so it has to run before files are planted.
  void Configure(ModuleSettings& settings) override {
    DownloaderTest::Configure(settings);
    // The last folder bears a name like a temporary file; it and the picture inside must stay.
    for (const char* folder : {"col/clubs/small", "audio_files", "a.tmp1_2"})
      fs::create_directories(data_ / folder);
    // Two of these are the cache's own leftovers: "pic.png.tmp4242_0" and
    // "col/clubs/small/x.png.tmp1_9". "notes.tmp" lacks the numbers after the ending and stays.
    for (const char* file :
         {"pic.png", "pic.png.tmp4242_0", "col/clubs/small/x.png", "col/clubs/small/x.png.tmp1_9",
          "notes.tmp", "a.tmp1_2/b.png", "preferences.json", "preferences.json.tmp77_0",
          "audio_files/clip.mp3.tmp3_1"})
      WriteFile(data_ / file, EncodePng(Bitmap{2, 2, Bytes(2 * 2 * 4, 90)}));
    WriteFile(base_ / "outside.tmp5_5", {'x'});
    // Both the link and its target are named like leftovers, so following or removing the link
    // would show.
    fs::create_symlink(base_ / "outside.tmp5_5", data_ / "link.tmp5_5");
  }
};

TEST_F(DownloaderStartTest, TheCacheRemovesWhatKilledWritesLeftAndNothingElse) {
  std::vector<fs::path> left;
  // Paths relative to the data folder make the list independent of the temporary folder's name.
  for (auto& e : fs::recursive_directory_iterator(data_))
    if (!e.is_directory()) left.push_back(e.path().lexically_relative(data_));
  std::sort(left.begin(), left.end());
  // The store and the shared audio files keep their own temporaries; a link is not the cache's.
  const std::vector<fs::path> expected = {"a.tmp1_2/b.png",
                                          "audio_files/clip.mp3.tmp3_1",
                                          "col/clubs/small/x.png",
                                          "link.tmp5_5",
                                          "notes.tmp",
                                          "pic.png",
                                          "preferences.json",
                                          "preferences.json.tmp77_0"};
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(fs::exists(base_ / "outside.tmp5_5"));
  EXPECT_TRUE(Logged("PictureCache: removed 2 temporary files of writes that did not finish"));
  // What was cached before is still served.
  Delivery d = Download(Url("/png/40x30"), "col/clubs/small/x.png", nullptr, 128);
  EXPECT_EQ(hits_, 0);
  ASSERT_TRUE(d.texture);
  // The planted picture is 2x2 and the address offers 40x30, so 2 means it came from disk.
  EXPECT_EQ(d.texture->width(), 2);
}

TEST(DownloaderRules, OneRuleSaysWhichCacheNamesAreKeptOnDisk) {
  struct Case {
    const char* name;
    // Names with a folder part are kept only when names are used as paths; under file names they
    // are refused.
    bool paths, fileNames;  // kept on disk under each naming
  } cases[] = {
      {"pic.png", true, true},
      {"cover_abc", true, true},
      {"col/clubs/x.png", true, false},
      {"col/preferences.json", true, false},  // only the top level is the module's
      {"preferences.jsonx", true, true},
      {"../x.png", false, false},
      {"/abs.png", false, false},
      {"", false, false},
      {"a\\b.png", false, false},
      {"a//b.png", false, false},
      {"preferences.json", false, false},
      {"Preferences.JSON", false, false},
      {"preferences.json.corrupt-1", false, false},
      {"preferences.json/x.png", false, false},
      {"audio_files", false, false},
      {"AUDIO_FILES/clip.png", false, false},
      {"x.png.tmp12_3", false, false},
      {"col/x.png.tmp1_2", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the table a reserved name counts in either letter case and when a dot or slash follows
    // it, while "preferences.jsonx" is an ordinary name.
    EXPECT_EQ(PictureCache::KeepsOnDisk(c.name, CacheNames::Paths), c.paths);
    EXPECT_EQ(PictureCache::KeepsOnDisk(c.name, CacheNames::FileNames), c.fileNames);
  }
}

// A host clearing its game reloads the start scene each time: the downloaders replaced before
// the last one go, unless a download still runs on them, which then ends as usual.
TEST_F(DownloaderTest, ReloadsKeepOneSpareDownloaderAndTheDownloadsUnderWay) {
  auto d = std::make_shared<Delivery>();
  DownloaderUtils::instance->PerformDownloadAsync(Url("/slow"), "slow.png", nullptr, 128,
                                                  Record(d));
  // Taken before the reloads, because `instance` moves on to the newest downloader.
  DownloaderUtils* busy = DownloaderUtils::instance.get();
  ASSERT_TRUE(FramesUntil([&] { return hits_ == 1; }));
  // Counts up the indexed paths until one is missing, which works because the indices run from 0
  // without gaps.
  auto downloaders = [&] {
    int n = 0;
    while (engine->scenes().FindPath("DownloaderUtils[" + std::to_string(n) + "]")) ++n;
    return n;
  };
  auto reload = [&] {
    engine->scenes().LoadScene("StartScene");
    engine->Frame(1.0 / 30);
  };
  // Five reloads on top of the first load create six downloaders, of which three are removed
  // again.
  for (int i = 0; i < 5; ++i) reload();
  EXPECT_EQ(downloaders(), 3);  // the busy one, the one replaced last, the one serving
  EXPECT_EQ(engine->scenes().FindPath("DownloaderUtils[0]")->GetComponent<DownloaderUtils>(), busy);
  Release();
  ASSERT_TRUE(FramesUntil([&] { return d->calls > 0; }));
  ASSERT_TRUE(d->texture);
  EXPECT_EQ(d->texture->height(), 128);
  // With its download finished, the formerly busy one is no longer spared, so this reload leaves
  // the one just replaced and the one serving.
  reload();
  EXPECT_EQ(downloaders(), 2);
}

TEST(DownloaderRules, WidthAndFormatOfAScaledPicture) {
  struct Width {
    int width, height, maxHeight, expected;
  };
  // The width is width x limit / height, cut to a whole number but at least 1: 100 x 256 / 300 =
  // 85.33 gives 85, and 3 x 128 / 1000 = 0.38 gives 1.
  const Width widths[] = {{800, 600, 128, 170},   {1024, 768, 128, 170}, {600, 800, 128, 96},
                          {1000, 1000, 128, 128}, {3, 1000, 128, 1},     {100, 300, 256, 85}};
  for (const Width& w : widths)
    EXPECT_EQ(DownloaderUtils::ScaledWidth(w.width, w.height, w.maxHeight), w.expected)
        << w.width << "x" << w.height << " at " << w.maxHeight;

  struct Format {
    const char* path;
    bool jpeg;
  };
  // Only a lower-case ending of the whole path counts. A ".jpg" in a folder name does not, while a
  // file called just ".jpg" does.
  const Format formats[] = {{"/d/x.jpg", true},   {"/d/x.jpeg", true},     {"/d/x.JPG", false},
                            {"/d/x.Jpeg", false}, {"/d/x.png", false},     {"/d/x", false},
                            {"/d.jpg/x", false},  {"/d/x.jpg.png", false}, {"/d/x.png.jpg", true},
                            {"/d/.jpg", true}};
  for (const Format& f : formats)
    EXPECT_EQ(DownloaderUtils::StoresAsJpeg(f.path), f.jpeg) << f.path;
}

}  // namespace
}  // namespace sp
