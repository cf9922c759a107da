/*
 * Drives the audio player through real HTTP downloads from a local server and checks its screens,
 * logs, playback and file sharing. The fixture registers the server's routes before the engine
 * starts, then builds a one-player scene and runs a single frame, so each test begins with a
 * started, idle player. Tests call the player directly and step frames until the animator state or
 * the busy indicator shows that the work has ended. Shared files land in a folder under the test's
 * own directory, and a share handler records what is offered. The last two tests need no fixture:
 * one checks how a file name is taken from an address, the other which missing parts are reported.
 */
#include "scanner/audio_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "engine/share/share.h"
#include "engine/ui/ui_builder.h"
#include "scanner_fixture.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

using testing::ClosedPort;
using testing::HostTest;
using testing::LocalServer;
using testing::ReadFileBytes;

const std::string kTone = SP_SOURCE_DIR "/tests/data/tone_1s_stereo_22k.mp3";

// The player as the scanner scene has it, with a clip server and a share sheet that keeps what
// it is offered.
class AudioHandlerTest : public HostTest {
 protected:
  // The clip is read before the server starts, because the route handlers answer with its bytes.
  // Derived fixtures extend this step to put files in place before the player exists.
  void BeforeEngine() override {
    tone_ = ReadFileBytes(kTone);
    ASSERT_FALSE(tone_.empty());
    auto& server = content_.server();
    // The pattern needs at least one character after the slash and serves the same bytes for any
    // name, so tests can choose names freely and still compare the result with tone_.
    server.Get(R"(/files/(.+))", [this](const httplib::Request&, httplib::Response& res) {
      ++contentRequests_;
      res.set_content(tone_, "audio/mpeg");
    });
    // Answers with success but a body that cannot be decoded, so the download itself works and
    // only the making of a clip fails.
    server.Get("/page.mp3", [this](const httplib::Request&, httplib::Response& res) {
      ++contentRequests_;
      res.set_content("<html>not audio</html>", "text/html");
    });
    // An error status with a body. Playing treats this as a finished download that holds no sound,
    // while sharing reports the status line itself.
    server.Get("/missing.mp3", [this](const httplib::Request&, httplib::Response& res) {
      ++contentRequests_;
      res.status = 404;
      res.set_content("no such clip", "text/plain");
    });
    ASSERT_GT(content_.Start(), 0);
  }
  void SetUp() override {
    HostTest::SetUp();
    // The file is read at the moment it is offered, so sharedBytes[i] holds what the receiver of
    // shares[i] would have seen, whatever happens to the file later.
    engine->Service<ShareSheet>().SetHandler([this](const ShareRequest& r) {
      shares.push_back(r);
      sharedBytes.push_back(ReadFileBytes(r.path));
    });
    // The scene owns these objects and the fixture keeps plain pointers to them. The player's
    // audioSource and mAnimator are not assigned here; it has to find both on its own object.
    engine->scenes().Register("Player", [this](Scene& s) {
      GameObject& canvas = MakeCanvas(s, "Canvas");
      GameObject& player = MakeRectObject(canvas, "AudioHandler", FullRect());
      source = &player.AddComponent<AudioSource>();
      animator = &player.AddComponent<Animator>();
      animator->SetEntryState(AudioHandler::kIdleState);
      audio = &player.AddComponent<AudioHandler>();
      share =
          &MakeButton(player, "ShareButton", CenterRect(0, 0, 100, 100), "Share", {}).gameObject();
      otherShare = &MakeRectObject(player, "SaveButton", CenterRect(0, 0, 100, 100));
      indicator = &MakeRectObject(player, "Indicator", FullRect());
      // The label starts with a leftover text so that a test can see it being cleared.
      error = &MakeLabel(player, "ErrorText", FullRect(), "old", 40);
      // The empty slot in the middle checks that the player skips it and still reaches the button
      // after it.
      audio->downloadAndShareButtons = {share, nullptr, otherShare};
      audio->shareActivityIndicator = indicator;
      audio->errorText = error;
    });
    engine->scenes().LoadScene("Player");
    // The components start within this frame; the indicator, for one, is hidden by the end of it.
    engine->Frame(1.0 / 30);
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(content_.port()) + path;
  }
  std::shared_ptr<ScannerAudioData> Clip(const std::string& url, bool allowDownload = true) {
    auto data = std::make_shared<ScannerAudioData>();
    data->url = url;
    data->allow_download = allowDownload;
    return data;
  }
  bool InState(const char* state) const { return animator->IsInState(state); }
  // Steps frames until the clip is playing. False means the wait ended without reaching that
  // state, so callers assert on it.
  bool Playing() {
    return RunUntil([&] { return InState(AudioHandler::kPlayingState); });
  }
  fs::path ShareFolder() const { return folder_ / "data" / "audio_files"; }

  LocalServer content_{std::make_unique<httplib::Server>()};
  std::string tone_;
  // Raised on the server's threads and read by the test, hence atomic.
  std::atomic<int> contentRequests_{0};
  AudioSource* source = nullptr;
  Animator* animator = nullptr;
  AudioHandler* audio = nullptr;
  GameObject* share = nullptr;
  GameObject* otherShare = nullptr;
  GameObject* indicator = nullptr;
  RichTextLabel* error = nullptr;
  std::vector<ShareRequest> shares;
  std::vector<std::string> sharedBytes;
};

TEST_F(AudioHandlerTest, StartHidesTheBusyIndicator) {
  EXPECT_FALSE(indicator->activeSelf());
  EXPECT_EQ(audio->audioSource.get(), source);
  EXPECT_EQ(audio->mAnimator.get(), animator);
  EXPECT_TRUE(errors.empty());
}

TEST_F(AudioHandlerTest, ShareControlsFollowTheClipBeforeItsDownloadStarts) {
  // Both directions of change are covered, and each call replaces a clip whose download is still
  // pending. No frame runs in between, so the buttons have to change within the call itself.
  for (bool allow : {false, true, false}) {
    SCOPED_TRACE(allow);
    audio->DownloadAndPlayAudio(Clip(Url("/files/a.mp3"), allow), "c,1");
    EXPECT_EQ(share->activeSelf(), allow);
    EXPECT_EQ(otherShare->activeSelf(), allow);
    EXPECT_TRUE(InState(AudioHandler::kDownloadingState));
    EXPECT_EQ(contentRequests_, 0) << "nothing has gone out yet";
  }
}

TEST_F(AudioHandlerTest, PlayWithoutAClipShowsThePausedScreen) {
  audio->PlayAudio();
  EXPECT_TRUE(InState(AudioHandler::kPausedState));
  EXPECT_FALSE(source->clip());
  // Pausing with no clip must leave the paused screen as it is, also after further frames.
  audio->PauseAudio();
  Frames(2);
  EXPECT_TRUE(InState(AudioHandler::kPausedState));
  audio->DownloadAndPlayAudio(nullptr, "c,1");
  EXPECT_TRUE(InState(AudioHandler::kPausedState)) << "no record, nothing happens";
}

TEST_F(AudioHandlerTest, ClipPlaysPausesEndsAndReplays) {
  audio->DownloadAndPlayAudio(Clip(Url("/files/tone.mp3")), "c,1");
  ASSERT_TRUE(Playing());
  EXPECT_EQ(error->text, "");
  EXPECT_EQ(audio->mCurrentURL, Url("/files/tone.mp3"));
  EXPECT_EQ(audio->mShareAnalyticTag, "c,1");
  std::vector<std::string> lines;
  // Keeps only the lines that begin with the prefix. The comparison below then fixes their exact
  // order, in which the play line comes before the line about the clip being set.
  for (auto& l : logs)
    if (l.rfind("GetAudioClip: ", 0) == 0) lines.push_back(l);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "GetAudioClip: download start", "GetAudioClip: download finished! error = False",
                "GetAudioClip: audio play", "GetAudioClip: audio clip has been set"}));

  audio->PauseAudio();
  Frames(1);
  EXPECT_TRUE(InState(AudioHandler::kPausedState));
  const double heldAt = source->time();
  Frames(3);
  EXPECT_EQ(source->time(), heldAt);
  audio->PlayAudio();
  Frames(1);
  EXPECT_TRUE(InState(AudioHandler::kPlayingState));
  EXPECT_GT(source->time(), heldAt) << "play resumes where the pause held";

  // Longer than what is left of the clip, so playback reaches its end inside this wait.
  RunSeconds(1.2);
  EXPECT_TRUE(InState(AudioHandler::kPausedState)) << "the end of the clip shows the paused screen";
  EXPECT_FALSE(source->isPlaying());
  audio->PlayAudio();
  Frames(1);
  EXPECT_TRUE(InState(AudioHandler::kPlayingState));
  EXPECT_LT(source->time(), 0.1) << "replayed from its beginning";
}

TEST_F(AudioHandlerTest, CloseStopsAndForgetsTheClip) {
  audio->DownloadAndPlayAudio(Clip(Url("/files/tone.mp3")), "c,1");
  ASSERT_TRUE(Playing());
  audio->CloseAudioPlayer();
  EXPECT_TRUE(InState(AudioHandler::kIdleState));
  EXPECT_FALSE(source->clip());
  EXPECT_FALSE(source->isPlaying());
  // A stopped source also looks like a clip that has ended, which would bring up the paused
  // screen. Further frames show that a closed player stays idle.
  Frames(2);
  EXPECT_TRUE(InState(AudioHandler::kIdleState));
}

// One way for a clip to fail. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores. For served paths errorPrefix is the whole message; with no
// answer the rest comes from the request and is not fixed.
struct FailureCase {
  const char* name;
  std::string path;  // empty: a port nobody listens on
  std::string errorPrefix;
};

class ClipFailure : public AudioHandlerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ClipFailure, ShowsTheErrorScreenWithTheReason) {
  const FailureCase& c = GetParam();
  const std::string url =
      c.path.empty() ? "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.mp3" : Url(c.path);
  audio->DownloadAndPlayAudio(Clip(url), "c,1");
  ASSERT_TRUE(RunUntil([&] { return InState(AudioHandler::kErrorState); }));
  EXPECT_EQ(error->text.rfind(c.errorPrefix, 0), 0u) << error->text;
  EXPECT_FALSE(source->isPlaying());
  if (c.path.empty()) {
    EXPECT_TRUE(Logged("GetAudioClip: download finished! error = True"));
    // "Error: " is 7 characters long, so this is the message without its prefix.
    EXPECT_TRUE(Logged(error->text.substr(7))) << "the request's error text is logged";
    EXPECT_FALSE(Logged("GetAudioClip: audio play"));
  } else {
    EXPECT_EQ(error->text, c.errorPrefix);
    EXPECT_TRUE(Logged("GetAudioClip: download finished! error = False"));
  }
}

// Each case runs through both tests of ClipFailure, which gives six tests.
INSTANTIATE_TEST_SUITE_P(Scanner, ClipFailure,
                         ::testing::Values(FailureCase{"NoAnswer", "", "Error: "},
                                           FailureCase{"ErrorStatus", "/missing.mp3",
                                                       "Error: Unable to load Audio File"},
                                           FailureCase{"NotAudio", "/page.mp3",
                                                       "Error: Unable to load Audio File"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The error screen offers a retry only where one can help: a clip that met the network is
// fetched again, one that came and is no sound is not.
TEST_P(ClipFailure, IsTriedAgainOnlyWhenTheNetworkFailed) {
  const FailureCase& c = GetParam();
  const bool network = c.path.empty();
  const std::string url =
      network ? "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.mp3" : Url(c.path);
  audio->DownloadAndPlayAudio(Clip(url), "c,1");
  ASSERT_TRUE(RunUntil([&] { return InState(AudioHandler::kErrorState); }));
  // The 404 answer counts as unplayable, not as a failed download: the server did respond, so
  // fetching again is not expected to help.
  EXPECT_EQ(audio->lastFailure(),
            network ? AudioHandler::Failure::ClipDownload : AudioHandler::Failure::ClipUnplayable);
  EXPECT_EQ(AudioHandler::RetryHelps(audio->lastFailure()), network);
  // Counts whole log lines that equal this text, one for each download begun.
  const auto starts = [&] {
    return std::count(logs.begin(), logs.end(), "GetAudioClip: download start");
  };
  EXPECT_EQ(starts(), 1);
  // After a network failure the retry switches to the downloading screen and clears the failure
  // within the call. The port is still closed, so the second attempt fails too and the count goes
  // from 1 to 2. For an unplayable clip the call starts nothing and the count stays at 1.
  audio->Retry();
  if (network) {
    EXPECT_TRUE(InState(AudioHandler::kDownloadingState));
    EXPECT_EQ(audio->lastFailure(), AudioHandler::Failure::None);
    ASSERT_TRUE(RunUntil([&] { return InState(AudioHandler::kErrorState); }));
  }
  EXPECT_EQ(starts(), network ? 2 : 1);
}

TEST_F(AudioHandlerTest, ShareStoresThePlainFileNameAndOffersIt) {
  // The query is dropped and %20 becomes a space, so this address is stored as "my song.mp3". The
  // second argument comes back as the label of the analytics event.
  audio->DownloadAndPlayAudio(Clip(Url("/files/my%20song.mp3?session=42")), "c1,7");
  ASSERT_TRUE(Playing());
  audio->DownloadAndShareAudio();
  // No frame has run since the call, so the indicator and the event both come from the call
  // itself.
  EXPECT_TRUE(indicator->activeSelf());
  ASSERT_EQ(CallsOf("onAnalytics").size(), 1u) << "the event goes out before the download";
  EXPECT_EQ(CallsOf("onAnalytics")[0],
            R"({"category":"media_scanner","action":"share_audio","label":"c1,7","value":0})");

  // The indicator going off marks the end of a share, whether it worked or failed; the other share
  // tests wait on it too.
  ASSERT_TRUE(RunUntil([&] { return !indicator->activeSelf(); }));
  ASSERT_EQ(shares.size(), 1u);
  const fs::path expected = ShareFolder() / "my song.mp3";
  EXPECT_EQ(fs::path(shares[0].path), expected);
  EXPECT_EQ(shares[0].mimeType, "audio/mpeg");
  EXPECT_FALSE(shares[0].subject);
  EXPECT_FALSE(shares[0].text);
  EXPECT_EQ(sharedBytes[0], tone_);
  std::vector<std::string> names;
  // Listing the whole folder shows that no temporary file is left beside the finished one.
  for (const auto& e : fs::directory_iterator(ShareFolder())) names.push_back(e.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"my song.mp3"}));
  EXPECT_TRUE(Logged("GetAudioClip: audio share"));
  EXPECT_FALSE(InState(AudioHandler::kErrorState));
}

TEST_F(AudioHandlerTest, ShareDownloadAnsweredWithAnErrorStatusSharesNothing) {
  // A file of that name from an earlier share must not go out in place of the answer.
  fs::create_directories(ShareFolder());
  std::ofstream(ShareFolder() / "missing.mp3") << "earlier clip";
  audio->DownloadAndPlayAudio(Clip(Url("/missing.mp3")), "c1,8");
  ASSERT_TRUE(RunUntil([&] { return InState(AudioHandler::kErrorState); }));
  // Playing the same address has already put a message here. Clearing it makes sure the text
  // checked below comes from the share.
  error->text.clear();

  audio->DownloadAndShareAudio();
  EXPECT_EQ(CallsOf("onAnalytics").size(), 1u) << "sent even though the download then fails";
  ASSERT_TRUE(RunUntil([&] { return !indicator->activeSelf(); }));
  EXPECT_TRUE(shares.empty());
  EXPECT_EQ(error->text, "Error: HTTP/1.1 404 Not Found");
  EXPECT_TRUE(InState(AudioHandler::kErrorState));
  EXPECT_EQ(ErrorsContaining("HTTP/1.1 404 Not Found"), 1);
  EXPECT_TRUE(Logged("GetAudioClip: download finished! error = True"));
  EXPECT_FALSE(Logged("GetAudioClip: audio share"));
  // A failed download leaves the earlier file untouched.
  EXPECT_EQ(ReadFileBytes(ShareFolder() / "missing.mp3"), "earlier clip");
}

TEST_F(AudioHandlerTest, ShareOfAnAddressWithoutAUsableNameFetchesAndWritesNothing) {
  // The first path decodes to "../../escaped.mp3", which from data/audio_files would land in the
  // test's top folder. The second decodes to "..", and the third has nothing after its last slash.
  for (const char* path : {"/files/..%2F..%2Fescaped.mp3", "/files/%2e%2e", "/files/"}) {
    SCOPED_TRACE(path);
    // Sharing works from mCurrentURL alone, so no clip has to be played first.
    audio->mCurrentURL = Url(path);
    error->text.clear();
    audio->DownloadAndShareAudio();
    ASSERT_TRUE(RunUntil([&] { return !indicator->activeSelf(); }));
    EXPECT_EQ(error->text, "Error: Invalid file name");
    EXPECT_TRUE(InState(AudioHandler::kErrorState));
  }
  EXPECT_EQ(contentRequests_, 0);
  EXPECT_TRUE(shares.empty());
  EXPECT_FALSE(fs::exists(folder_ / "escaped.mp3"));
  EXPECT_FALSE(fs::exists(folder_ / "data" / "escaped.mp3"));
  // One event per attempt: it is sent even when the name is then refused.
  EXPECT_EQ(CallsOf("onAnalytics").size(), 3u);
}

TEST_F(AudioHandlerTest, ShareSheetFailureShowsItsMessage) {
  // With no handler set the sheet cannot offer anything. The download still completes, and its
  // file stays in the share folder.
  engine->Service<ShareSheet>().SetHandler(nullptr);
  audio->mCurrentURL = Url("/files/tone.mp3");
  audio->DownloadAndShareAudio();
  ASSERT_TRUE(RunUntil([&] { return !indicator->activeSelf(); }));
  EXPECT_EQ(error->text, "Error: Sharing is not available");
  EXPECT_TRUE(InState(AudioHandler::kErrorState));
  EXPECT_TRUE(fs::exists(ShareFolder() / "tone.mp3"));
}

// Share downloads a killed process left in the share folder; the player's start tidies them.
struct StrayName {
  const char* name;
  bool removed;
};
// A temporary is a non-empty name, a dot, digits only, then ".part" in lower case at the very end.
// "song.mp3.0.part" fits with the number 0; "song.mp3.x1.part" fails on the letter, and ".3.part"
// has no name before its number.
const StrayName kStrayNames[] = {
    {"song.mp3.0.part", true}, {"my song.mp3.417.part", true}, {"song.mp3", false},
    {"song.mp3.part", false},  {"song.mp3.x1.part", false},    {"song.mp3.3.part.mp3", false},
    {".3.part", false},        {"song.mp3.3.PART", false},
};

class AudioShareStrays : public AudioHandlerTest {
 protected:
  // The files must exist before the engine starts, because the player tidies the folder only at
  // its start.
  void BeforeEngine() override {
    AudioHandlerTest::BeforeEngine();
    fs::create_directories(ShareFolder());
    for (const StrayName& n : kStrayNames) std::ofstream(ShareFolder() / n.name) << "half";
  }
};

TEST_F(AudioShareStrays, TheirTemporariesGoAtStartAndTheRestStays) {
  for (const StrayName& n : kStrayNames) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(fs::exists(ShareFolder() / n.name), !n.removed);
  }
  // The 2 is the number of rows in kStrayNames marked as removed, so the two must change together.
  EXPECT_TRUE(
      Logged("AudioHandler: removed 2 temporary files of share downloads that did not "
             "finish"));
}

TEST(AudioShareFileName, StaysASingleNameInsideTheShareFolder) {
  struct Case {
    const char* url;
    std::optional<std::string> name;
  };
  // The name is the last path segment, cut at raw slashes first and decoded after.
  // "..%2F..%2Fetc%2Fpasswd" is therefore one segment that decodes to a name with slashes and is
  // refused; decoding first would have yielded "passwd". A plus sign stays a plus, a percent sign
  // without two hex digits stays as written, and a name that merely begins with dots is accepted.
  const Case cases[] = {
      {"https://h.example/a/b/my%20song.mp3?x=1#frag", "my song.mp3"},
      {"https://h.example/clip.mp3", "clip.mp3"},
      {"https://h.example/a+b.mp3", "a+b.mp3"},
      {"https://h.example/%E2%99%AA.mp3", "\u266A.mp3"},
      {"https://h.example/100%.mp3", "100%.mp3"},
      {"https://h.example/..mp3", "..mp3"},
      {"https://h.example/", std::nullopt},
      {"https://h.example", std::nullopt},
      {"https://h.example/?file=a.mp3", std::nullopt},
      {"https://h.example/a/..", std::nullopt},
      {"https://h.example/.", std::nullopt},
      {"https://h.example/%2e%2E", std::nullopt},
      {"https://h.example/..%2F..%2Fetc%2Fpasswd", std::nullopt},
      {"https://h.example/a%5Cb.mp3", std::nullopt},
      {"https://h.example/a%00b.mp3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(AudioHandler::ShareFileName(c.url), c.name);
  }
}

TEST(AudioHandlerStart, ReportsEachMissingPart) {
  ModuleSettings settings;
  std::vector<std::string> errors;
  Logger::SetEnabled(true);
  // The sink is global and writes into a local vector, so it has to be taken off again before this
  // test returns.
  Logger::SetSink([&](LogLevel level, const std::string& text) {
    if (level == LogLevel::Error) errors.push_back(text);
  });
  {
    // The inner scope destroys the engine while the sink is still set, so errors logged during its
    // shutdown would be caught as well.
    Engine engine(settings);
    engine.scenes().Register(
        "P", [](Scene& s) { s.CreateObject("AudioHandler").AddComponent<AudioHandler>(); });
    engine.scenes().LoadScene("P");
    engine.Frame(1.0 / 30);
  }
  Logger::SetSink(nullptr);
  // The bare player also lacks an error label and share buttons, yet neither is reported: the
  // exact comparison shows that it accepts their absence.
  EXPECT_EQ(errors,
            (std::vector<std::string>{"AudioHandler: no audioSource", "AudioHandler: no mAnimator",
                                      "AudioHandler: no shareActivityIndicator"}));
}

}  // namespace
}  // namespace sp
