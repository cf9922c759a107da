/*
 * Exercises Sticker, a card that is copied from a template object, shaped to its picture and
 * launched. The fixture builds a small scene with the controller, the template and the places a
 * card uses, and runs an HTTP server on its own thread so that Preload() can fetch real PNGs. A
 * picture may arrive some frames after Preload(), so tests poll with FramesUntil() until the front
 * material has a texture. That works because the fixture sets a fallback picture but no loading
 * picture: the texture stays null until the fetch has ended.
 */
#include "wall_flick/sticker.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/files.h"
#include "engine/physics/physics.h"
#include "engine/picture/image.h"
#include "support/engine_fixture.h"
#include "wall_flick/rodiroz_scene_handler.h"
#include "wall_flick/sticker_mono_behaviour.h"

namespace sp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<uint8_t> Png(int width, int height) {
  // Four bytes per pixel, all 200; the size_t cast comes first so that the product is not computed
  // in int.
  return EncodePng(Bitmap{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 200)});
}

TexturePtr Picture(int width, int height) {
  return std::make_shared<Texture>("picture", width, height);
}

// A picture leaves the card 0.1 wide in X, so its proportions show in the Z extent alone: depth is
// 0.1 * height / width.
float CardDepth(const GameObject& card) {
  return card.GetComponent<MeshFilter>()->mesh->bounds().size.z;
}

// A controller, the card template and the carousel's spawn place in a scene, and a picture
// server on 127.0.0.1.
class StickerTest : public testing::EngineTest {
 protected:
  void Configure(ModuleSettings& settings) override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("wf_sticker_") + info->name();
    settings.dataFolder = ::testing::TempDir() + name;
    // A picture file left by an earlier run would win over the address and hide the download, so
    // each test starts with an empty folder named after it.
    fs::remove_all(settings.dataFolder);
    fs::create_directories(settings.dataFolder);
  }

  void SetUp() override {
    EngineTest::SetUp();
    server_.Get(R"(/png/(\d+)x(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      auto body = Png(std::stoi(req.matches[1]), std::stoi(req.matches[2]));
      res.set_content(std::string(body.begin(), body.end()), "image/png");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("none", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);

    engine->scenes().Register("Cards", [this](Scene& s) {
      handler = &s.CreateObject("RodirozSceneHandler").AddComponent<RodirozSceneHandler>();
      // Twice as high as wide, unlike the template's square, so a card shaped by the fallback is
      // recognisable by its depth of 0.2.
      handler->stickerTextureFallBack = Picture(200, 400);
      prefab = &s.CreateObject("CardPrefab");
      prefab->SetActive(false);
      prefab->MakeTemplate(&Sticker::BuildTemplate);
      parent = &s.CreateObject("CardParent");
      parent->transform.localPosition = Vec3(1, 0, 0);
      // The parent is moved and turned so that a card placed with the spawn's local values, or
      // left with the parent's rotation, would fail the placement test.
      parent->transform.localRotation = AngleAxisDegrees(30, Vec3(0, 1, 0));
      spawn = &s.CreateObject("Spawn");
      spawn->transform.localPosition = Vec3(0.5f, 0.3f, -0.2f);
      place = &s.CreateObject("Place0");
      place->transform.localPosition = Vec3(0, 0.3f, 0);
    });
    engine->scenes().LoadScene("Cards");
    engine->Frame(1.0 / 30);
    errors.clear();  // the controller's report of the scene parts this test leaves out
  }

  void TearDown() override {
    // The engine goes down while the server can still answer; then stop() ends the listening loop,
    // which join() needs in order to return.
    EngineTest::TearDown();
    server_.stop();
    thread_.join();
  }

  std::unique_ptr<Sticker> MakeCard(std::optional<std::string> url = std::nullopt,
                                    std::optional<std::string> name = std::nullopt) {
    auto data = std::make_shared<StickerData>();
    data->stickerURL = std::move(url);
    data->stickerName = std::move(name);
    return std::make_unique<Sticker>(*handler, parent, prefab, data, spawn);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Frames of real time until `done` holds; false after 10 s.
  bool FramesUntil(const std::function<bool()>& done) {
    // `done` is tested before each frame, so a condition that already holds runs none. The short
    // sleep gives the server and the fetch real time to proceed between frames.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine->Frame(1.0 / 30);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  RodirozSceneHandler* handler = nullptr;
  GameObject* prefab = nullptr;
  GameObject* parent = nullptr;
  GameObject* spawn = nullptr;
  GameObject* place = nullptr;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(StickerMeshTest, PlaneMeshCornersFaceUp) {
  MeshPtr mesh = Sticker::CreatePlaneMesh(0.1f, 0.05f);
  const std::vector<Vec3> vertices{
      {0.05f, 0, 0.025f}, {0.05f, 0, -0.025f}, {-0.05f, 0, 0.025f}, {-0.05f, 0, -0.025f}};
  EXPECT_EQ(mesh->vertices(), vertices);
  EXPECT_EQ(mesh->uv(), (std::vector<Vec2>{{1, 1}, {1, 0}, {0, 1}, {0, 0}}));
  EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(mesh->normals(), std::vector<Vec3>(4, Vec3(0, 1, 0)));
  EXPECT_EQ(mesh->colors(), std::vector<Color>(4, Color{1, 1, 1, 1}));
  // Both triangles' fronts are the +Y side the normals claim.
  const auto& v = mesh->vertices();
  const auto& t = mesh->triangles();
  for (size_t i = 0; i < t.size(); i += 3) {
    // For the first triangle the edges are (0, 0, -0.05) and (-0.1, 0, 0), whose cross product is
    // (0, 0.005, 0): the corner order makes it face up.
    Vec3 front = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
    EXPECT_GT(front.y, 0);
  }
}

TEST_F(StickerTest, CardIsACopyAtTheSpawnPlaceWithNoTurn) {
  auto card = MakeCard();
  ASSERT_TRUE(card->stickerGO);
  GameObject& go = *card->stickerGO;
  EXPECT_EQ(go.parent(), parent);
  EXPECT_TRUE(go.activeInHierarchy());
  EXPECT_FALSE(prefab->activeSelf());  // the template stays out of play
  EXPECT_LT(glm::distance(go.transform.position(), spawn->transform.position()), 1e-6f);
  const Quat turn = go.transform.rotation();
  // q and -q are the same rotation, hence the absolute value. Had the card kept its parent's 30
  // degrees, w would be the cosine of 15 degrees, about 0.966.
  EXPECT_NEAR(std::abs(turn.w), 1, 1e-6f);

  ASSERT_TRUE(card->stickerBackGO);
  EXPECT_EQ(card->stickerBackGO.get(), go.children().front().get());
  ASSERT_TRUE(card->stickerMB);
  EXPECT_EQ(card->stickerMB->mSceneHandler.get(), handler);
  EXPECT_EQ(card->mSceneHandler.get(), handler);
  ASSERT_TRUE(card->stickerMaterial);
  ASSERT_TRUE(card->stickerBackMaterial);
  EXPECT_NE(card->stickerMaterial, card->stickerBackMaterial);
  // Until it is dressed the card keeps the template's square shape.
  EXPECT_NEAR(CardDepth(go), 0.1f, 1e-6f);
  EXPECT_EQ(go.GetComponent<BoxCollider>()->size, Vec3(0.1f, 0.001f, 0.1f));
}

TEST_F(StickerTest, EveryCardHasItsOwnMaterials) {
  auto a = MakeCard();
  auto b = MakeCard();
  EXPECT_NE(a->stickerMaterial, b->stickerMaterial);
  EXPECT_NE(a->stickerBackMaterial, b->stickerBackMaterial);
  Sticker::Dress(Picture(8, 8), a->stickerMaterial, a->stickerGO, a->stickerBackGO);
  EXPECT_FALSE(b->stickerMaterial->mainTexture);
}

TEST_F(StickerTest, PictureShapesBothFacesAndTheCollider) {
  struct Case {
    int width, height;
    float depth;
  };
  // Depth follows 0.1 * height / width: 400x200 gives 0.05, and the extreme 1x1000 gives 100,
  // which must not be cut down.
  for (const Case& c :
       {Case{400, 200, 0.05f}, Case{200, 400, 0.2f}, Case{300, 300, 0.1f}, Case{1, 1000, 100.0f}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto card = MakeCard();
    TexturePtr image = Picture(c.width, c.height);
    Sticker::Dress(image, card->stickerMaterial, card->stickerGO, card->stickerBackGO);
    EXPECT_EQ(card->stickerMaterial->mainTexture, image);
    MeshPtr front = card->stickerGO->GetComponent<MeshFilter>()->mesh;
    EXPECT_EQ(card->stickerBackGO->GetComponent<MeshFilter>()->mesh, front);  // shared
    EXPECT_NEAR(front->bounds().size.x, 0.1f, 1e-6f);
    EXPECT_NEAR(front->bounds().size.z, c.depth, c.depth * 1e-5f);
    const Vec3 box = card->stickerGO->GetComponent<BoxCollider>()->size;
    EXPECT_FLOAT_EQ(box.x, 0.1f);
    EXPECT_FLOAT_EQ(box.y, 0.001f);
    EXPECT_NEAR(box.z, c.depth, c.depth * 1e-5f);
    EXPECT_FALSE(card->stickerBackMaterial->mainTexture);  // the back keeps its look
  }
}

TEST_F(StickerTest, DressingWithoutAPictureOrACardIsHarmless) {
  auto card = MakeCard();
  MeshPtr before = card->stickerGO->GetComponent<MeshFilter>()->mesh;
  Sticker::Dress(nullptr, card->stickerMaterial, card->stickerGO, card->stickerBackGO);
  EXPECT_EQ(card->stickerGO->GetComponent<MeshFilter>()->mesh, before);
  EXPECT_FALSE(card->stickerMaterial->mainTexture);

  // The shared pointer keeps the material alive after the card is gone, while the two Refs turn
  // empty once Deinit() has destroyed the objects. Dress must therefore accept empty Refs: it
  // still sets the texture, with no mesh or collider left to reshape.
  MaterialPtr material = card->stickerMaterial;
  Ref<GameObject> go = card->stickerGO, back = card->stickerBackGO;
  card->Deinit();
  card.reset();
  EXPECT_FALSE(go);
  EXPECT_FALSE(back);
  Sticker::Dress(Picture(4, 2), material, go, back);  // a picture arriving after the card went
  EXPECT_TRUE(material->mainTexture);
}

TEST_F(StickerTest, EmptyAddressKeepsTheTemplateLook) {
  for (auto url : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    auto card = MakeCard(url, "never.png");
    card->Preload();
    engine->Frame(1.0 / 30);
    EXPECT_FALSE(card->stickerMaterial->mainTexture);
    EXPECT_NEAR(CardDepth(*card->stickerGO), 0.1f, 1e-6f);
    EXPECT_FALSE(fs::exists(fs::path(engine->settings().dataFolder) / "never.png"));
  }
}

// The loading look goes on a card only while its picture is on the way: a card with nothing to
// fetch keeps the template's look, and fetching again does not undress a dressed card.
TEST_F(StickerTest, LoadingLookOnlyWhileAPictureIsOnTheWay) {
  const TexturePtr loading = Picture(4, 4);
  handler->stickerTextureLoading = loading;
  auto idle = MakeCard(std::string(""), "never.png");
  idle->Preload();
  EXPECT_FALSE(idle->stickerMaterial->mainTexture);

  auto card = MakeCard(Url("/png/400x200"), "s5.png");
  card->Preload();
  // Preload() puts the loading picture on at once, before a frame runs.
  EXPECT_EQ(card->stickerMaterial->mainTexture, loading);
  ASSERT_TRUE(FramesUntil([&] { return card->stickerMaterial->mainTexture != loading; }));
  const TexturePtr picture = card->stickerMaterial->mainTexture;
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 400);
  // The card is already dressed, so this call must leave the picture visible; the checks come
  // without a frame in between, when a loading look would still show.
  card->Preload();
  EXPECT_NE(card->stickerMaterial->mainTexture, loading);
  ASSERT_TRUE(card->stickerMaterial->mainTexture);
  EXPECT_EQ(card->stickerMaterial->mainTexture->width(), 400);
}

TEST_F(StickerTest, CachedPictureDressesTheCard) {
  // The file is 400x200 and the address would serve 100x100, so width 400 and depth 0.05 prove
  // that the file was used.
  const auto bytes = Png(400, 200);
  WriteFileAtomic(engine->settings().dataFolder + "/s1.png",
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  auto card = MakeCard(Url("/png/100x100"), "s1.png");  // the file wins over the address
  card->Preload();
  ASSERT_TRUE(FramesUntil([&] { return card->stickerMaterial->mainTexture != nullptr; }));
  EXPECT_EQ(card->stickerMaterial->mainTexture->width(), 400);
  EXPECT_NEAR(CardDepth(*card->stickerGO), 0.05f, 1e-6f);
}

TEST_F(StickerTest, PictureArrivingInFlightReshapesTheFlyingCard) {
  auto card = MakeCard(Url("/png/200x100"), "s2.png");
  card->Preload();
  // Launched before a frame has run since Preload(), so the picture has to arrive with the card in
  // flight; reshaping it must leave the body under physics.
  card->Launch(0.5f, 1, Vec3(0, 1, 1));
  ASSERT_TRUE(FramesUntil([&] { return card->stickerMaterial->mainTexture != nullptr; }));
  EXPECT_FALSE(card->stickerGO->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_NEAR(card->stickerGO->GetComponent<BoxCollider>()->size.z, 0.05f, 1e-6f);
  EXPECT_TRUE(fs::exists(fs::path(engine->settings().dataFolder) / "s2.png"));
}

TEST_F(StickerTest, FailedDownloadShapesTheCardToTheFallback) {
  // The server answers 404 here. The card still gets a picture and a shape, those of the 200x400
  // fallback: 0.1 * 400 / 200 = 0.2.
  auto card = MakeCard(Url("/missing"), "s3.png");
  card->Preload();
  ASSERT_TRUE(FramesUntil([&] { return card->stickerMaterial->mainTexture != nullptr; }));
  EXPECT_EQ(card->stickerMaterial->mainTexture, handler->stickerTextureFallBack);
  EXPECT_NEAR(CardDepth(*card->stickerGO), 0.2f, 1e-6f);
}

TEST_F(StickerTest, CardsDroppedBeforeTheirPictureArrivesAreLeftAlone) {
  auto card = MakeCard(Url("/png/40x20"), "s4.png");
  card->Preload();
  // Holding the material lets the test see the fetch end after its card was destroyed: the texture
  // is set and no error is logged.
  MaterialPtr material = card->stickerMaterial;
  card->Deinit();
  card.reset();
  ASSERT_TRUE(FramesUntil([&] { return material->mainTexture != nullptr; }));
  EXPECT_TRUE(errors.empty());
}

TEST_F(StickerTest, MovesAndLaunchesSwitchThePhysics) {
  auto card = MakeCard();
  Rigidbody& body = *card->stickerGO->GetComponent<Rigidbody>();
  card->MoveToPlaceHolder(*place);
  // While it glides to a place the card is moved by its script, so physics must not act on it;
  // Launch reverses each of these switches.
  EXPECT_TRUE(body.isKinematic);
  EXPECT_FALSE(body.useGravity);
  EXPECT_TRUE(card->stickerMB->animate);
  EXPECT_FLOAT_EQ(card->stickerMB->smoothTime, 0.3f);
  EXPECT_EQ(card->stickerMB->target.get(), place);
  // Sixty frames are 2 s, more than six times the 0.3 s smooth time, enough to cover the 0.54
  // units from the spawn place.
  for (int i = 0; i < 60; ++i) engine->Frame(1.0 / 30);
  EXPECT_LT(glm::distance(card->stickerGO->transform.position(), place->transform.position()),
            0.01f);

  card->Launch(1, 0.5f, Vec3(0.25f, 1, 1));
  EXPECT_FALSE(body.isKinematic);
  EXPECT_TRUE(body.useGravity);
  EXPECT_FALSE(card->stickerMB->animate);
  EXPECT_FLOAT_EQ(card->stickerMB->mPowerFactor, 1);
  EXPECT_FLOAT_EQ(card->stickerMB->mPrecisionFactor, 0.5f);
}

TEST_F(StickerTest, DeinitTakesTheCardWithItsBackFace) {
  auto card = MakeCard();
  Ref<GameObject> back = card->stickerBackGO;
  card->Deinit();
  EXPECT_FALSE(card->stickerGO);
  EXPECT_FALSE(back);
  EXPECT_FALSE(card->stickerMB);
  // After Deinit() the Sticker object itself still lives but its references are empty; each of
  // these calls must cope with that and return quietly.
  card->Deinit();  // a second time finds nothing to do
  card->MoveToPlaceHolder(*place);
  card->Launch(1, 1, Vec3(0, 1, 1));
}

TEST_F(StickerTest, ObjectThatIsNotATemplateIsRefused) {
  auto data = std::make_shared<StickerData>();
  // `place` is an ordinary object on which MakeTemplate was never called. The constructor refuses
  // it just as it refuses null, by throwing.
  EXPECT_THROW(Sticker(*handler, parent, place, data, spawn), std::invalid_argument);
  EXPECT_THROW(Sticker(*handler, parent, nullptr, data, spawn), std::invalid_argument);
}

}  // namespace
}  // namespace sp
