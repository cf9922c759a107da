/*
 * Tests picture recognition from the index up to the HTTPS service that answers searches with it.
 * Sample pictures pass through the engine's virtual camera and a JPEG encoder first, so the index
 * has to recognise noisy frames and not the files themselves. The service tests start a
 * Recognizer, post to its address with the engine's HTTP client and the service's own certificate
 * bundle, then compare the answers and the logged lines. The rest covers picture decoding, answer
 * scripts, the listing of a picture folder and the relay that hands log lines from one thread to
 * another.
 */
#include "recognizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera_driver.h"
#include "engine/net/http.h"
#include "engine/picture/image.h"
#include "support/engine_fixture.h"

namespace sp::host {
namespace {

namespace fs = std::filesystem;

const fs::path kScanner = fs::path(SP_SOURCE_DIR) / "samples" / "scanner";
// The ids are also file names in the recognition, stickers and camera folders, so an id added here
// needs a picture in each.
const char* const kItems[] = {"item-anthem", "item-history", "item-goal", "item-save"};

// A file that cannot be opened gives an empty vector and no error; it shows only when the bytes
// are decoded.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bitmap ReadPicture(const fs::path& path) {
  auto picture = DecodeImage(ReadBytes(path));
  // Throws because a gtest ASSERT works only in functions returning void; gtest reports the
  // exception as a failure of the running test.
  if (!picture) throw std::runtime_error("cannot decode " + path.string());
  return *picture;
}

GreyPicture Grey(const std::vector<uint8_t>& jpeg) {
  auto grey = DecodeGrey(jpeg);
  if (!grey) throw std::runtime_error("the snapshot does not decode");
  return *grey;
}

// `picture` scaled to `height` and laid on `table` with its centre at (cx, cy).
Bitmap LaidOn(const Bitmap& table, const Bitmap& picture, int height, int cx, int cy) {
  // Keeps the proportions, rounding down: a 640 x 480 picture at height 300 becomes 640 * 300 /
  // 480 = 400 wide.
  int width = picture.width * height / picture.height;
  Bitmap scaled = ResizeBilinear(picture, width, height);
  Bitmap out = table;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Turns the centre into a top left corner: 580 high at cy = 300 covers rows 300 - 290 = 10
      // to 589 of a table 600 high.
      int tx = cx - width / 2 + x, ty = cy - height / 2 + y;
      // Parts beyond the table are dropped; without this check a column past the right edge would
      // land in the next row.
      if (tx < 0 || ty < 0 || tx >= out.width || ty >= out.height) continue;
      // Copies all four channels without blending, so transparent parts of the picture replace the
      // table too.
      std::copy_n(&scaled.rgba[(size_t(y) * width + x) * 4], 4,
                  &out.rgba[(size_t(ty) * out.width + tx) * 4]);
    }
  return out;
}

// What the scanner posts: a 640 x 480 frame of the engine's virtual camera filming the picture
// (scaled and cropped to fill the frame), with sensor noise, as a JPEG of quality 75.
class CameraPipeline : public testing::EngineTest {
 protected:
  std::vector<uint8_t> Snapshot(std::span<const uint8_t> picture, uint32_t seed = 1) {
    auto& camera = engine->Service<::sp::Camera>();
    auto permission = camera.RequestPermission();
    // The permission is expected to be settled one frame after the request, so the check has to
    // follow the frame.
    Frames(1);
    EXPECT_TRUE(permission->granted());
    EXPECT_TRUE(camera.virtualCamera().SetPicture(picture));
    camera.virtualCamera().SetNoise(8, seed);
    auto texture = camera.CreateTexture({}, 640, 480, 30);
    EXPECT_TRUE(texture->Play());
    // The size and pixels are read only after these frames, once the started camera has had time
    // to deliver a picture.
    Frames(2);
    EXPECT_EQ(texture->width(), 640);
    EXPECT_EQ(texture->height(), 480);
    return EncodeJpeg({texture->width(), texture->height(), texture->GetPixels32()}, 75);
  }
  std::vector<uint8_t> Snapshot(const fs::path& file, uint32_t seed = 1) {
    return Snapshot(ReadBytes(file), seed);
  }
  std::vector<uint8_t> Snapshot(const Bitmap& picture, uint32_t seed = 1) {
    // PNG is lossless, so the drawn picture meets JPEG loss only once, in the final snapshot.
    return Snapshot(EncodePng(picture), seed);
  }

  static PictureIndex SampleIndex() {
    PictureIndex index;
    for (const char* id : kItems) {
      auto grey = DecodeGrey(ReadBytes(kScanner / "recognition" / (std::string(id) + ".png")));
      if (!grey) throw std::runtime_error("cannot decode the sample item " + std::string(id));
      index.Add(id, *grey);
    }
    return index;
  }

  std::vector<std::string> Seen(const std::vector<uint8_t>& jpeg) {
    std::vector<std::string> ids;
    for (const PictureMatch& match : index.Find(Grey(jpeg))) ids.push_back(match.id);
    return ids;
  }

  // gtest makes a new fixture object for each test, so the index is built again every time, and a
  // sample that does not decode fails the test before its body runs.
  PictureIndex index = SampleIndex();
};

using Recognition = CameraPipeline;

TEST_F(Recognition, EachSampleIsSeenWhetherFilmedItselfOrLyingOnATable) {
  for (const char* id : kItems) {
    for (const fs::path& file : {kScanner / "stickers" / (std::string(id) + ".png"),
                                 kScanner / "camera" / (std::string(id) + ".jpg")}) {
      SCOPED_TRACE(file.string());
      // Compare returns the measures of every item, best first, whereas Find keeps just the
      // matches; the rejected items are needed below to check that they miss the limits.
      std::vector<PictureMatch> matches = index.Compare(Grey(Snapshot(file)));
      ASSERT_EQ(matches.size(), std::size(kItems));
      EXPECT_EQ(matches[0].id, id);
      EXPECT_LE(matches[0].distance, PictureIndex::kMaxDistance);
      EXPECT_GE(matches[0].correlation, PictureIndex::kMinCorrelation);
      // The other stickers share the album's frame, and still are not taken for it.
      for (size_t i = 1; i < matches.size(); ++i) {
        SCOPED_TRACE(matches[i].id);
        // A match has to keep both limits, so missing either one is enough to be rejected.
        EXPECT_TRUE(matches[i].distance > PictureIndex::kMaxDistance ||
                    matches[i].correlation < PictureIndex::kMinCorrelation);
      }
    }
  }
}

TEST_F(Recognition, AStickerIsSeenAtDifferentSizesAndPlaces) {
  Bitmap table = ReadPicture(kScanner / "camera" / "nothing.jpg");  // 800 x 600
  Bitmap sticker = ReadPicture(kScanner / "stickers" / "item-goal.png");
  // Heights and centres are in pixels of the 800 x 600 table. The 640 x 480 frame shows it at 0.8,
  // so 580 becomes 464 rows and 230 just 184.
  struct Case {
    int height, cx, cy;
  } cases[] = {
      {580, 400, 300},                                    // filling the frame's height
      {420, 400, 300}, {300, 400, 300}, {230, 400, 300},  // down to about a third
      {420, 460, 300}, {420, 340, 280}, {300, 470, 250}, {300, 330, 350},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " high at " + std::to_string(c.cx) + "," +
                 std::to_string(c.cy));
    // The whole list is compared, so a second item seen beside the right one also fails. The seed
    // rises before use, which gives each case its own noise, starting at 2.
    EXPECT_EQ(Seen(Snapshot(LaidOn(table, sticker, c.height, c.cx, c.cy), ++seed)),
              std::vector<std::string>{"item-goal"});
  }
}

TEST_F(Recognition, UnrelatedPicturesShowNothingKnown) {
  std::mt19937 random(5);
  Bitmap noise{640, 480, std::vector<uint8_t>(640 * 480 * 4, 255)};
  // Every fourth byte is alpha and stays 255, so the noise is opaque.
  for (size_t i = 0; i < noise.rgba.size(); ++i)
    if (i % 4 != 3) noise.rgba[i] = uint8_t(random() % 256);
  Bitmap flat{640, 480, std::vector<uint8_t>(640 * 480 * 4, 200)};
  Bitmap stripes = flat;
  // Despite the name this draws a chequerboard of 40 pixel squares: at (40, 0) the sum is 1,
  // giving 230, and at (40, 40) it is 2, giving 30.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      for (int c = 0; c < 3; ++c)
        stripes.rgba[(size_t(y) * 640 + x) * 4 + c] = uint8_t((x / 40 + y / 40) % 2 ? 230 : 30);
  // A sticker of the same album that the folder does not know: the frame alone is no match.
  Bitmap stranger = ReadPicture(kScanner / "stickers" / "item-save.png");
  // Holds three of the four items. The one left out is then filmed both on the table and by
  // itself, and neither may pass for one of its neighbours.
  PictureIndex others;
  for (const char* id : kItems)
    if (std::string(id) != "item-save")
      others.Add(id, Grey(ReadBytes(kScanner / "recognition" / (std::string(id) + ".png"))));

  EXPECT_TRUE(Seen(Snapshot(kScanner / "camera" / "nothing.jpg")).empty());
  EXPECT_TRUE(Seen(Snapshot(noise)).empty());
  EXPECT_TRUE(Seen(Snapshot(flat)).empty());
  EXPECT_TRUE(Seen(Snapshot(stripes)).empty());
  EXPECT_TRUE(others.Find(Grey(Snapshot(kScanner / "camera" / "item-save.jpg"))).empty());
  EXPECT_TRUE(others.Find(Grey(Snapshot(stranger))).empty());
}

TEST(PictureIndexTest, RefusesEmptyAndRepeatedItems) {
  PictureIndex index;
  GreyPicture picture{4, 4, std::vector<float>(16, 100)};
  EXPECT_THROW(index.Add("", picture), std::invalid_argument);
  EXPECT_THROW(index.Add("a", GreyPicture{}), std::invalid_argument);
  index.Add("a", picture);
  EXPECT_THROW(index.Add("a", picture), std::invalid_argument);
  // The refused calls leave nothing behind: only the one accepted item is listed.
  EXPECT_EQ(index.Ids(), std::vector<std::string>{"a"});
  // A frame without pixels compares with nothing instead of failing.
  EXPECT_TRUE(index.Compare(GreyPicture{}).empty());
}

TEST(PictureDecode, RefusesWhatIsNoPicture) {
  // 8 x 8 pixels of 4 channels make the 256 bytes.
  std::vector<uint8_t> jpeg = EncodeJpeg({8, 8, std::vector<uint8_t>(256, 90)}, 75);
  std::vector<uint8_t> png = EncodePng({8, 8, std::vector<uint8_t>(256, 90)});
  ASSERT_TRUE(DecodeGrey(jpeg));
  ASSERT_TRUE(DecodeGrey(png));
  EXPECT_EQ(DecodeGrey(png)->width, 8);
  // Equal red, green and blue of 90 give a luma of 90 on a scale of 0 to 255, and the alpha of 90
  // does not darken it. The PNG is measured because JPEG may shift values.
  EXPECT_NEAR(DecodeGrey(png)->luma[0], 90, 0.5);
  // Half a JPEG still has a valid beginning, so the decoder has to refuse it instead of returning
  // a partly filled picture.
  std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  // The first 8 bytes of a PNG are its signature, with no image data behind them.
  std::vector<uint8_t> pngHeaderOnly(png.begin(), png.begin() + 8);
  EXPECT_FALSE(DecodeGrey(truncated));
  EXPECT_FALSE(DecodeGrey(text));
  EXPECT_FALSE(DecodeGrey(pngHeaderOnly));
  EXPECT_FALSE(DecodeGrey({}));
}

// ---- the HTTPS service ----

struct Answer {
  long status = 0;
  std::string body;
  bool networkError = false;
};

// Posts as the scanner does, through the engine's HTTP client, which always verifies the
// certificate.
Answer Post(const std::string& url, const std::vector<uint8_t>& body, const std::string& caBundle,
            const std::string& type = "image/jpeg") {
  HttpSettings settings;
  // May be empty; one test relies on that to show that the service's certificate is then refused.
  settings.caBundle = caBundle;
  HttpClient client(settings);
  auto request = client.Post(url, body, type, {{"User-Agent", "ZB-Media-Scanner"}});
  // The request advances only while the client is pumped. After 60000 passes of at least 1 ms, a
  // minute or more, the loop gives up and the request is read as it stands.
  for (int i = 0; i < 60000 && !request->isDone(); ++i) {
    client.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {request->responseCode(), request->text(), request->isNetworkError()};
}

class RecognizerService : public CameraPipeline {
 protected:
  // The callback holds `this` and may run on a thread of the service, hence the lock. The
  // recognizer has to be gone before the fixture is, so tests keep it in a local variable.
  std::unique_ptr<Recognizer> Start(Recognizer::Options options) {
    return std::make_unique<Recognizer>(std::move(options), [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    });
  }
  Answer Search(const Recognizer& recognizer, const std::vector<uint8_t>& body,
                const std::string& type = "image/jpeg") {
    return Post(recognizer.BaseAddress() + "/search", body, recognizer.caBundle().string(), type);
  }
  // Returns a copy made under the lock, so the caller can read it while the service goes on
  // logging.
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }

  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(RecognizerService, AnswersTheMatchesOverVerifiedHttps) {
  // The empty script makes the service answer with real matches from the folder.
  auto recognizer = Start({kScanner / "recognition", {}});
  // rfind with position 0 tests for a prefix; the port after the colon is left open.
  EXPECT_EQ(recognizer->BaseAddress().rfind("https://127.0.0.1:", 0), 0u);
  // The ids come sorted, unlike kItems, where history stands before goal.
  EXPECT_EQ(recognizer->ItemIds(),
            (std::vector<std::string>{"item-anthem", "item-goal", "item-history", "item-save"}));

  std::vector<uint8_t> goal = Snapshot(kScanner / "camera" / "item-goal.jpg");
  Answer answer = Search(*recognizer, goal);
  EXPECT_EQ(answer.status, 200);
  boost::json::value matches = boost::json::parse(answer.body);
  ASSERT_TRUE(matches.is_array());
  ASSERT_EQ(matches.as_array().size(), 1u) << answer.body;
  const boost::json::object& match = matches.as_array()[0].as_object();
  EXPECT_EQ(match.at("id").as_string(), "item-goal");
  EXPECT_GE(match.at("score").as_int64(), 90);
  EXPECT_LE(match.at("score").as_int64(), 100);
  ASSERT_EQ(match.size(), 2u);
  // Boost.JSON objects keep the order in which keys were parsed, so the first entry shows the
  // order in the answer's text.
  EXPECT_EQ(match.begin()->key(), "score");  // the service's own key order

  Answer nothing = Search(*recognizer, Snapshot(kScanner / "camera" / "nothing.jpg"));
  EXPECT_EQ(nothing.status, 200);
  EXPECT_EQ(nothing.body, "[]");

  // The certificate is trusted only through the bundle the stand-in wrote.
  Answer untrusted = Post(recognizer->BaseAddress() + "/search", goal, "");
  EXPECT_TRUE(untrusted.networkError);

  std::vector<std::string> logged = Lines();
  // Three posts give two lines: the client that refused the certificate never got as far as
  // sending a search.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0],
            "POST /search " + std::to_string(goal.size()) + " bytes -> 200 " + answer.body);
  // Compares the last 9 characters, the length of "-> 200 []", since the byte count before them
  // depends on the snapshot.
  EXPECT_EQ(logged[1].substr(logged[1].size() - 9), "-> 200 []");
}

TEST_F(RecognizerService, RefusesRequestsThatAreNoSearch) {
  auto recognizer = Start({kScanner / "recognition", {}});
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  // DecodeGrey would accept a PNG, but the service takes JPEG alone and looks at the bytes, as
  // this one is posted under the type image/jpeg.
  std::vector<uint8_t> png = ReadBytes(kScanner / "stickers" / "item-goal.png");
  std::vector<uint8_t> jpeg = Snapshot(kScanner / "camera" / "item-goal.jpg");
  // The first third still starts like a JPEG, so a check of the opening bytes alone would let it
  // through.
  std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 3);
  std::string base = recognizer->BaseAddress(), ca = recognizer->caBundle().string();
  // The posts are sent while the array is being filled, in the order written. The type and path
  // cases carry a good JPEG, so nothing else can cause their 415 and 404.
  struct Case {
    const char* name;
    Answer answer;
    long status;
  } cases[] = {
      {"text", Post(base + "/search", text, ca), 400},
      {"png", Post(base + "/search", png, ca), 400},
      {"truncated jpeg", Post(base + "/search", truncated, ca), 400},
      {"empty", Post(base + "/search", {}, ca), 400},
      {"other type", Post(base + "/search", jpeg, ca, "application/octet-stream"), 415},
      {"other path", Post(base + "/find", jpeg, ca), 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.answer.networkError);
    EXPECT_EQ(c.answer.status, c.status) << c.answer.body;
  }
  // The first case posted "hello", hence the 5 bytes.
  EXPECT_EQ(Lines().front(), "POST /search 5 bytes -> 400 not a JPEG picture");
}

TEST_F(RecognizerService, ScriptedAnswersComeInOrderAndTheLastRepeats) {
  // Left-out keys have defaults: no status means 200 and no body means the real matches. The
  // delayed answer therefore returns item-goal, and the last one returns the same matches under
  // status 503.
  auto recognizer = Start({kScanner / "recognition", ParseRecognizerScript(R"([
      {"status": 500, "body": "server down", "contentType": "text/plain"},
      {"body": "[{\"score\":"},
      {"body": "[{\"score\":99,\"id\":\"item-unknown\"},{\"score\":10,\"id\":\"ITEM-GOAL\"}]"},
      {"delayMs": 50},
      {"status": 503}
  ])")});
  std::vector<uint8_t> goal = Snapshot(kScanner / "camera" / "item-goal.jpg");
  // Six searches against five scripted answers: the sixth gets the 503 again.
  struct Expected {
    long status;
    std::string body;
  } expected[] = {
      {500, "server down"},
      {200, "[{\"score\":"},
      {200, "[{\"score\":99,\"id\":\"item-unknown\"},{\"score\":10,\"id\":\"ITEM-GOAL\"}]"},
      {200, "[{\"score\":100,\"id\":\"item-goal\"}]"},
      {503, "[{\"score\":100,\"id\":\"item-goal\"}]"},
      {503, "[{\"score\":100,\"id\":\"item-goal\"}]"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.body);
    Answer answer = Search(*recognizer, goal);
    EXPECT_EQ(answer.status, e.status);
    // Matching scores vary with the picture; the id and the array's form do not.
    if (e.body.find("item-goal") != std::string::npos) {
      // Only the tail from the id on is compared, so the score of 100 in the expected text is not
      // checked. The scripted "ITEM-GOAL" is in capitals, misses the search above and is compared
      // exactly.
      EXPECT_NE(answer.body.find("\"id\":\"item-goal\"}]"), std::string::npos) << answer.body;
    } else {
      EXPECT_EQ(answer.body, e.body);
    }
  }
  // A request that is no search does not use up an answer.
  EXPECT_EQ(Search(*recognizer, {'x'}).status, 400);
  EXPECT_EQ(Lines()[0],
            "POST /search " + std::to_string(goal.size()) + " bytes -> 500 server down");
}

TEST_F(RecognizerService, ScriptedBodiesNeedNoFolder) {
  // Without a folder there is nothing to match against, which is accepted because the only answer
  // brings its own body.
  auto recognizer = Start({std::nullopt, ParseRecognizerScript(R"([{"body":"[]"}])")});
  EXPECT_TRUE(recognizer->ItemIds().empty());
  Answer answer = Search(*recognizer, Snapshot(kScanner / "camera" / "item-goal.jpg"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "[]");

  // The second answer has no body and would need matches, so the start fails at once and not at
  // the second search.
  EXPECT_THROW(Start({std::nullopt, ParseRecognizerScript(R"([{"body":"[]"},{"status":200}])")}),
               std::runtime_error);
}

TEST_F(RecognizerService, StopsWhileAnAnswerIsHeldBack) {
  // 600000 ms are ten minutes, far longer than Post keeps trying, so the answer cannot arrive by
  // itself during the test.
  auto recognizer = Start({std::nullopt, ParseRecognizerScript(R"([{"body":"[]",
                                                                    "delayMs":600000}])")});
  // Both are copied out because the client thread may still use them after the recognizer is
  // destroyed.
  std::string url = recognizer->BaseAddress() + "/search", ca = recognizer->caBundle().string();
  std::vector<uint8_t> jpeg = EncodeJpeg({8, 8, std::vector<uint8_t>(256, 90)}, 75);
  Answer answer;
  // The thread writes `answer`, so it may be read only after the join below.
  std::thread client([&] { answer = Post(url, jpeg, ca); });
  // Stop once the request is being held.
  for (int i = 0; i < 30000 && recognizer->searches() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The search counts from its arrival, not from its answer, so a 1 here means the request is
  // being held.
  EXPECT_EQ(recognizer->searches(), 1u);
  // The destructor has to break off the delay; waiting it out would hang the test here.
  recognizer.reset();
  client.join();
  EXPECT_TRUE(answer.networkError || answer.status == 503);
}

TEST(RecognizerScript, BadScriptsNameTheirFault) {
  // Each message is a part of the expected text, and answers are numbered from 1. 1e3 is refused
  // although its value is whole, because JSON parsing makes it a floating-point number. The line
  // break in contentType would otherwise start a header of its own.
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"[{\"status\":", "not JSON"},
      {"[]", "non-empty array"},
      {"{\"status\":500}", "non-empty array"},
      {"[500]", "answer 1 is not an object"},
      {"[{}, {\"status\":42}]", "answer 2: status must be from 100 to 599"},
      {"[{\"status\":\"500\"}]", "answer 1: status must be a whole number"},
      {"[{\"status\":1e3}]", "answer 1: status must be a whole number"},
      {"[{\"body\":5}]", "answer 1: body must be a text"},
      {"[{\"delayMs\":-1}]", "answer 1: delayMs must be from 0"},
      {"[{\"delay\":100}]", "answer 1: unknown key \"delay\""},
      {"[{\"contentType\":\"text/plain\\r\\nX: y\"}]", "contentType must be one line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      ParseRecognizerScript(c.script);
      // Records the failure without throwing, so the remaining scripts are still tried.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  std::vector<ScriptedAnswer> answers =
      ParseRecognizerScript(R"([{"status":404,"body":"x","contentType":"text/plain",
                                 "delayMs":20},{}])");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].status, 404);
  EXPECT_EQ(answers[0].body, "x");
  EXPECT_EQ(answers[0].contentType, "text/plain");
  EXPECT_EQ(answers[0].delayMs, 20);
  EXPECT_EQ(answers[1].status, 200);
  // The absent body is an empty optional and not an empty text: it asks for the real matches,
  // while "" would be sent as written.
  EXPECT_FALSE(answers[1].body);
}

class RecognitionFolder : public ::testing::Test {
 protected:
  RecognitionFolder() {
    folder = fs::temp_directory_path() /
             ("stickerhost-items-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    // The subfolder is made here because opening an ofstream creates no folders, and some tests
    // write into it.
    fs::create_directories(folder / "pictures");
  }
  ~RecognitionFolder() override { fs::remove_all(folder); }
  // The default text is no picture, which is enough for the listing: it goes by names and does not
  // decode.
  void Write(const fs::path& name, const std::string& text = "x") {
    std::ofstream(folder / name) << text;
  }
  // Lists the folder anew on each call and returns the message, so it describes the files as they
  // are now. "no error" contains none of the expected texts, so a listing that wrongly succeeds
  // fails the check and is shown.
  std::string Fault() {
    try {
      ListRecognitionItems(folder);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  }
  fs::path folder;
};

TEST_F(RecognitionFolder, PicturesAreItemsNamedByTheirFile) {
  Write("item-b.JPG");
  Write("item-a.png");
  Write("item-c.jpeg");
  Write("notes.txt");
  Write("pictures/item-d.png");  // only the folder itself counts
  // The files were written out of order, but the items come sorted by id. An extension in capitals
  // counts too, and the path keeps its spelling.
  auto items = ListRecognitionItems(folder);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].first, "item-a");
  EXPECT_EQ(items[1].first, "item-b");
  EXPECT_EQ(items[2].first, "item-c");
  EXPECT_EQ(items[1].second.filename(), "item-b.JPG");
}

TEST_F(RecognitionFolder, AListNamesFilesInsideTheFolderOnly) {
  Write("pictures/goal.png");
  // With an items.json the ids come from its keys and no longer from the file names: goal.png
  // becomes item-goal.
  Write("items.json", R"({"item-goal":"pictures/goal.png"})");
  auto items = ListRecognitionItems(folder);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].first, "item-goal");
  // The listing returns resolved paths, so the expected one is resolved as well; the temporary
  // folder may itself be reached through a symbolic link.
  EXPECT_EQ(items[0].second, fs::canonical(folder / "pictures" / "goal.png"));

  Write("items.json", R"({"item-goal":"../goal.png"})");
  EXPECT_NE(Fault().find("no file ../goal.png"), std::string::npos) << Fault();
  // Joining an absolute path to a folder with std::filesystem yields the absolute path alone, so
  // it would lead out of the folder even where that file exists.
  Write("items.json", R"({"item-goal":"/etc/hostname"})");
  EXPECT_NE(Fault().find("no file"), std::string::npos) << Fault();
  Write("items.json", R"({"item-goal":"pictures/missing.png"})");
  EXPECT_NE(Fault().find("no file"), std::string::npos) << Fault();
  Write("items.json", R"({"item-goal":5})");
  EXPECT_NE(Fault().find("\"id\": \"file\""), std::string::npos) << Fault();
  Write("items.json", R"(["goal.png"])");
  EXPECT_NE(Fault().find("expected an object"), std::string::npos) << Fault();
  // Broken JSON has to be reported with the file's name, so that the reader knows which file to
  // mend.
  Write("items.json", "{");
  EXPECT_NE(Fault().find("items.json"), std::string::npos) << Fault();
}

TEST_F(RecognitionFolder, TwoPicturesForOneItemOrNoneAtAllAreFaults) {
  // The empty subfolder made by the constructor does not count as a picture.
  EXPECT_NE(Fault().find("no item pictures"), std::string::npos) << Fault();
  Write("item-a.png");
  // Both names lose their extension and give the id item-a, and the listing refuses to choose
  // between them.
  Write("item-a.jpg");
  EXPECT_NE(Fault().find("two pictures for the item item-a"), std::string::npos) << Fault();
  fs::remove_all(folder);
  EXPECT_NE(Fault().find("is not a folder"), std::string::npos) << Fault();
}

TEST_F(RecognitionFolder, APictureThatDoesNotDecodeStopsTheStart) {
  // The name passes the listing, so the error has to come from decoding the picture while the
  // Recognizer is constructed.
  Write("item-a.png", "not a picture");
  EXPECT_THROW(Recognizer({folder, {}}, nullptr), std::runtime_error);
}

TEST(LineRelayTest, APostReturnsOnceItsLineIsPrinted) {
  LineRelay relay;
  // Atomic because the server thread sets it while this thread reads it.
  std::atomic<bool> returned{false};
  std::thread server([&] {
    relay.Post("POST /search 1 bytes -> 200 []");
    returned = true;
  });
  std::vector<std::string> printed;
  bool returnedBeforePrint = false;
  // The thread may not have posted yet, and a Drain that finds no line calls nothing, so it is
  // repeated until one arrives.
  while (printed.empty()) {
    relay.Drain([&](const std::string& line) {
      // Sampled while the line is being printed: if Post did not wait, it could already have
      // returned by now.
      returnedBeforePrint = returned;
      printed.push_back(line);
    });
    std::this_thread::yield();
  }
  server.join();
  EXPECT_FALSE(returnedBeforePrint);
  EXPECT_EQ(printed, std::vector<std::string>{"POST /search 1 bytes -> 200 []"});
}

TEST(LineRelayTest, WithoutWaitingLinesKeepForTheNextDrain) {
  LineRelay relay;
  // Post and Drain run on the same thread here, so a waiting Post would block for ever on a Drain
  // that comes after it.
  relay.SetWaiting(false);
  relay.Post("a");
  relay.Post("b");
  std::vector<std::string> printed;
  relay.Drain([&](const std::string& line) { printed.push_back(line); });
  EXPECT_EQ(printed, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace sp::host
