/*
 * Runs a real engine frame by frame and checks the order in which component hooks, step lists,
 * scene loads, routines and posted messages take effect. Small components write to a journal or
 * counter owned by the test, and the test compares that record with the exact order or number it
 * expects. A typical test builds a scene through Load, keeps raw pointers or Refs to what the
 * builder made, advances with Frames, then reads the record. Much of it rests on one split:
 * destroying an object runs its hooks and empties Refs at once, while its memory goes in later
 * steps, a share per frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// Records every lifecycle call in one shared journal.
class Probe : public Component {
 public:
  SP_COMPONENT(Probe)
  explicit Probe(std::vector<std::string>* journal, std::string id = "p")
      : journal_(journal), id_(std::move(id)) {
    // Makes the component reachable by PostMessage under the name "Ping"; a text of "3" sent to a
    // probe with the default id is journalled as "p.Ping:3".
    Expose("Ping", [this](const std::string& t) { Note("Ping:" + t); });
  }
  // The suffix records whether peer was already set when Awake ran, which is how a test can tell
  // that Awake waited for the scene builder.
  void Awake() override { Note("Awake" + std::string(peer ? "+peer" : "")); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    // Counted before the throw, so an Update that fails still shows up as a step that was run.
    ++updates;
    if (throwInUpdate) throw std::runtime_error("boom");
  }
  void LateUpdate() override { Note("Late"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // The id prefix lets several probes share one journal and still be told apart: "a" noting
  // "Start" gives "a.Start".
  void Note(const std::string& what) {
    if (record) journal_->push_back(id_ + "." + what);
  }
  Ref<Probe> peer;
  int updates = 0;
  bool throwInUpdate = false;
  bool record = true;

 private:
  // Not owned. Sharing one vector is what gives an order across objects, not just within one
  // probe.
  std::vector<std::string>* journal_;
  std::string id_;
};

class EngineLifecycle : public EngineTest {
 protected:
  std::vector<std::string> journal;
  // Registers the builder and loads it in one go. LoadScene has run the builder by the time it
  // returns here, so pointers the builder stored in the test's locals can be used right after this
  // call.
  Scene& Load(const std::string& name, SceneManager::Builder builder) {
    engine->scenes().Register(name, std::move(builder));
    engine->scenes().LoadScene(name);
    return *engine->scenes().activeScene();
  }
};

TEST_F(EngineLifecycle, SceneBuildDefersAwakeUntilReferencesAreSet) {
  Load("A", [&](Scene& s) {
    auto& a = s.CreateObject("a").AddComponent<Probe>(&journal, "a");
    auto& b = s.CreateObject("b").AddComponent<Probe>(&journal, "b");
    a.peer = &b;  // set after AddComponent, seen in Awake
  });
  // Each component gets its Awake and OnEnable as a pair before the next one's turn; the calls are
  // not grouped by hook.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"a.Awake+peer", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  // Drops the entries of the load so that the next comparison covers the frame alone. Update only
  // counts and leaves no entry, so nothing stands between Start and Late.
  journal.clear();
  Frames(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.Start", "b.Start", "a.Late", "b.Late"}));
}

TEST_F(EngineLifecycle, DeactivationAndDestructionNotifyAndEmptyReferences) {
  Probe* probe = nullptr;
  Load("A", [&](Scene& s) {
    GameObject& parent = s.CreateObject("parent");
    probe = &parent.AddChild("child").AddComponent<Probe>(&journal);
  });
  Ref<Probe> ref(probe);
  GameObject& parent = *engine->scenes().FindPath("parent");
  journal.clear();
  // The probe sits on the child, so its OnDisable shows that switching off a parent reaches the
  // components below it.
  parent.SetActive(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"p.OnDisable"}));
  Frames(1);
  EXPECT_EQ(probe->updates, 0);
  parent.SetActive(true);
  engine->Destroy(parent);
  EXPECT_FALSE(ref);
  // No Start appears: the one frame so far ran while the parent was inactive, and the object was
  // destroyed before another came. Destroying an active object disables it first, then calls
  // OnDestroy.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"p.OnDisable", "p.OnEnable", "p.OnDisable", "p.OnDestroy"}));
  // A Ref to a destroyed component reports it by throwing, even though the probe's memory has not
  // been freed yet.
  EXPECT_THROW(ref->Note("x"), EmptyReferenceError);
  Frames(1);  // memory goes at the end of the frame; nothing touches it afterwards
  EXPECT_EQ(engine->scenes().FindPath("parent"), nullptr);
}

// Counts the components whose memory has gone.
class Counted : public Component {
 public:
  SP_COMPONENT(Counted)
  explicit Counted(int* freed) : freed_(freed) {}
  ~Counted() override { ++*freed_; }

 private:
  // Written from the destructor, so the counter has to outlive each component that points to it.
  int* freed_;
};

TEST_F(EngineLifecycle, ManyDestroyedSiblingsKeepTheRestInOrderAndAreFreedOverAFewFrames) {
  int freed = 0;
  Load("A", [&](Scene& s) {
    GameObject& cards = s.CreateObject("cards");
    for (int i = 0; i < 700; ++i)
      cards.AddChild("card" + std::to_string(i)).AddComponent<Counted>(&freed);
  });
  GameObject& cards = *engine->scenes().FindPath("cards");
  std::vector<GameObject*> all;
  // The pointers are copied first because Destroy takes the child out of children() at once, which
  // would shift the list under a loop running over it.
  for (auto& c : cards.children()) all.push_back(c.get());
  for (size_t i = 0; i < all.size(); i += 2) engine->Destroy(*all[i]);
  ASSERT_EQ(cards.children().size(), 350u);
  // Even numbers were destroyed, so place 0 holds card1, place 1 holds card3 and place 349 holds
  // card699.
  for (size_t i = 0; i < 350; ++i)
    EXPECT_EQ(cards.children()[i]->name, "card" + std::to_string(2 * i + 1));
  EXPECT_EQ(engine->scenes().FindPath("cards/card3"), all[3]);
  // The children have left the tree, yet no destructor has run before the next frame.
  EXPECT_EQ(freed, 0);
  Frames(1);
  EXPECT_GT(freed, 0);
  EXPECT_LT(freed, 350);  // one frame does not pay for all of them
  // A generous number of frames for the rest of the 350; the test fixes that the work is spread
  // out, not how much one frame does.
  Frames(20);
  EXPECT_EQ(freed, 350);
  // The kept half goes with the engine, here, while `freed` still exists.
  engine.reset();
  EXPECT_EQ(freed, 700);
}

TEST_F(EngineLifecycle, SceneLoadReplacesAllButPersistentObjects) {
  engine->scenes().Register("Second", [&](Scene& s) { s.CreateObject("second"); });
  Ref<Probe> keep, gone;
  Load("First", [&](Scene& s) {
    keep = &s.CreateObject("keep").AddComponent<Probe>(&journal, "keep");
    gone = &s.CreateObject("gone").AddComponent<Probe>(&journal, "gone");
  });
  engine->scenes().DontDestroyOnLoad(keep->gameObject());
  // The asynchronous load only takes effect in the next frame, so both scenes' states can be seen
  // around Frames(1).
  auto op = engine->scenes().LoadSceneAsync("Second");
  EXPECT_FALSE(op->isDone);
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_TRUE(keep);
  EXPECT_FALSE(gone);
  EXPECT_NE(engine->scenes().Find("second"), nullptr);
  EXPECT_EQ(engine->scenes().activeScene()->name(), "Second");
  // An unknown name fails at the call itself, not later through the returned operation.
  EXPECT_THROW(engine->scenes().LoadSceneAsync("Nowhere"), std::runtime_error);
}

TEST_F(EngineLifecycle, AnExceptionStopsOnlyItsOwnStep) {
  Probe *bad = nullptr, *good = nullptr;
  Load("A", [&](Scene& s) {
    bad = &s.CreateObject("bad").AddComponent<Probe>(&journal, "bad");
    good = &s.CreateObject("good").AddComponent<Probe>(&journal, "good");
  });
  bad->throwInUpdate = true;
  // The throwing probe is not switched off: it is stepped again each frame, giving three updates
  // and three error lines, while its neighbour later in the list loses no step.
  Frames(3);
  EXPECT_EQ(good->updates, 3);
  EXPECT_EQ(bad->updates, 3);
  EXPECT_EQ(ErrorsContaining("Exception in Probe.Update: boom"), 3);
}

// Counts its steps and runs an action from its Update, to change the lists being walked.
class Stepper : public Component {
 public:
  SP_COMPONENT(Stepper)
  void Start() override { ++starts; }
  void Update() override {
    ++updates;
    // The function is moved out and the member emptied before the call, so the action runs once
    // and may set a new one or destroy this component without pulling away the function being
    // executed.
    if (action) std::exchange(action, nullptr)();
  }
  void FixedUpdate() override { ++fixedSteps; }
  std::function<void()> action;
  int starts = 0, updates = 0, fixedSteps = 0;
};

// A component that defines no per-frame step.
class Idle : public Component {
 public:
  SP_COMPONENT(Idle)
};

TEST_F(EngineLifecycle, ChangesDuringAWalkApplyByRegistrationOrder) {
  Stepper *first = nullptr, *ahead = nullptr, *paused = nullptr, *doomed = nullptr;
  Load("A", [&](Scene& s) {
    first = &s.CreateObject("first").AddComponent<Stepper>();
    // Fifty components without a step lie between the walker and its targets, so the places in the
    // step order are far apart in registration but must still be compared correctly.
    for (int i = 0; i < 50; ++i) s.CreateObject("idle").AddComponent<Idle>();
    ahead = &s.CreateObject("ahead").AddComponent<Stepper>();
    paused = &s.CreateObject("paused").AddComponent<Stepper>();
    doomed = &s.CreateObject("doomed").AddComponent<Stepper>();
  });
  // Gives each stepper its first Start and Update, so the counts below begin at 1.
  Frames(1);
  paused->SetEnabled(false);
  Stepper* added = nullptr;
  Ref<Stepper> doomedRef(doomed);
  first->action = [&] {
    paused->SetEnabled(true);               // ahead of the walk: runs this frame
    engine->Destroy(doomed->gameObject());  // ahead: never runs again
    added = &engine->scenes().activeScene()->CreateObject("added").AddComponent<Stepper>();
  };
  ahead->action = [&] { first->SetEnabled(false); };  // behind the walk: no effect now
  Frames(1);
  // Already stepped when ahead disabled it, so it keeps this frame's update: 1 + 1 = 2. The paused
  // stepper also reaches 2, since it was enabled again before the walk came to its place.
  EXPECT_EQ(first->updates, 2);
  EXPECT_EQ(ahead->updates, 2);
  EXPECT_EQ(paused->updates, 2);
  EXPECT_FALSE(doomedRef);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->starts, 0) << "registered during the walk: starts next frame";
  EXPECT_EQ(added->updates, 0);
  first->SetEnabled(true);
  Frames(2);
  // Two updates before it was disabled and two after; being disabled between frames costs it
  // nothing here.
  EXPECT_EQ(first->updates, 4) << "re-enabled: back in its place";
  EXPECT_EQ(added->starts, 1);
  EXPECT_EQ(added->updates, 2);
  EXPECT_EQ(paused->starts, 1) << "Start runs once, however often it is enabled";
  EXPECT_GT(paused->fixedSteps, 0);
}

// Notes its number at every Update.
class Numbered : public Component {
 public:
  SP_COMPONENT(Numbered)
  Numbered(std::vector<int>* updates, int id) : updates_(updates), id_(id) {}
  void Update() override { updates_->push_back(id_); }

 private:
  std::vector<int>* updates_;
  int id_;
};

// A new game throws a whole row away and builds the next one in the same call, so the new
// entries arrive while the old ones are still holes in the step lists; from inside a walk, the
// ones after the walker must still run.
TEST_F(EngineLifecycle, ARowReplacedInOneCallRunsOnlyTheNewOnesInOrder) {
  for (bool fromAnUpdate : {false, true}) {
    SCOPED_TRACE(fromAnUpdate ? "from an Update" : "between frames");
    std::vector<int> ran;
    GameObject* row = nullptr;
    Stepper* actor = nullptr;
    // Adds 300 cards numbered from first, so the old row is 0 to 299 and the new one 1000 to 1299,
    // and each entry in ran tells which row it came from.
    auto fill = [&](int first) {
      for (int i = 0; i < 300; ++i) row->AddChild("card").AddComponent<Numbered>(&ran, first + i);
    };
    Load(fromAnUpdate ? "B" : "A", [&](Scene& s) {
      row = &s.CreateObject("row");
      fill(0);
      actor = &s.CreateObject("actor").AddComponent<Stepper>();
      // Registered after the actor, so when the row is replaced from the actor's Update this one
      // still lies ahead of the walk.
      s.CreateObject("tail").AddComponent<Numbered>(&ran, 5000);
    });
    Frames(1);
    auto replace = [&] {
      // A separate list again, because each Destroy shortens row->children().
      std::vector<GameObject*> old;
      for (auto& card : row->children()) old.push_back(card.get());
      for (GameObject* card : old) engine->Destroy(*card);
      fill(1000);
    };
    // Drops the notes of the frame that ran before the replacement.
    ran.clear();
    std::vector<int> expected;
    if (fromAnUpdate) {
      actor->action = replace;
      Frames(1);
      // The old cards come before the actor and have already run when it replaces them; the tail
      // still follows. The new cards were registered during the walk and wait for the next frame.
      for (int i = 0; i < 300; ++i) expected.push_back(i);
      expected.push_back(5000);
    } else {
      replace();
    }
    Frames(2);
    for (int frame = 0; frame < 2; ++frame) {
      // The tail now comes first: it was registered with the scene, while the new cards joined the
      // end of the order. Two frames of 301 notes make 602 entries, or 903 with the frame that did
      // the replacing.
      expected.push_back(5000);
      for (int i = 0; i < 300; ++i) expected.push_back(1000 + i);
    }
    EXPECT_EQ(ran, expected);
  }
}

// Notes its label when its memory goes.
class Freed : public Component {
 public:
  SP_COMPONENT(Freed)
  Freed(std::vector<std::string>* log, std::string label) : log_(log), label_(std::move(label)) {}
  ~Freed() override { log_->push_back(label_); }

 private:
  std::vector<std::string>* log_;
  std::string label_;
};

// An unloaded scene is one tree per root: it goes a share of its objects per frame, each after
// its parent as in a tree freed at once, starting in the frame after the one that unloaded it.
TEST_F(EngineLifecycle, AnUnloadedSceneIsFreedAShareOfItsObjectsAtATimeParentsFirst) {
  engine->scenes().Register("Empty", [](Scene&) {});
  for (bool fromAnUpdate : {false, true}) {
    SCOPED_TRACE(fromAnUpdate ? "from an Update" : "between frames");
    std::vector<std::string> freed;
    Stepper* actor = nullptr;
    Load(fromAnUpdate ? "B" : "A", [&](Scene& s) {
      GameObject& album = s.CreateObject("album");
      album.AddComponent<Freed>(&freed, "album");
      // Gives 1 album, 700 cards and 700 backs, 1401 labels in all. The actor leaves no label, so
      // it is not part of that count.
      for (int i = 0; i < 700; ++i) {
        GameObject& card = album.AddChild("card");
        card.AddComponent<Freed>(&freed, "card");
        card.AddChild("back").AddComponent<Freed>(&freed, "back");
      }
      actor = &s.CreateObject("actor").AddComponent<Stepper>();
    });
    Frames(1);
    if (fromAnUpdate) {
      actor->action = [&] { engine->scenes().LoadScene("Empty"); };
      // The old scene is unloaded during this frame, and none of its memory may go before the next
      // one.
      Frames(1);
      EXPECT_TRUE(freed.empty()) << "the frame that unloaded the scene paid for that";
    } else {
      engine->scenes().LoadScene("Empty");
    }
    Frames(1);
    EXPECT_GT(freed.size(), 0u);
    EXPECT_LT(freed.size(), 700u) << "one frame frees a share of the objects, not the tree";
    Frames(60);
    // Reaching the full count also means that no component is left that could write to this turn's
    // local list after it ends.
    ASSERT_EQ(freed.size(), 1401u);
    EXPECT_EQ(freed.front(), "album");
    // After the album the labels come in pairs, card at 1 and back at 2, up to 1399 and 1400: each
    // card is followed by its own child before the next card goes.
    for (std::size_t i = 1; i + 1 < freed.size(); i += 2) {
      EXPECT_EQ(freed[i], "card") << i;
      EXPECT_EQ(freed[i + 1], "back") << i;
    }
  }
}

// What only destroyed objects held is unused once the last of them is freed: the Freed hooks run
// at the end of that frame, not while any waits, and not when nothing was destroyed.
TEST_F(EngineLifecycle, FreedHooksRunWhenTheLastDestroyedObjectIsFreed) {
  engine->scenes().Register("Empty", [](Scene&) {});
  std::vector<std::string> freed;
  Load("Album", [&](Scene& s) {
    GameObject& album = s.CreateObject("album");
    for (int i = 0; i < 700; ++i) album.AddChild("card").AddComponent<Freed>(&freed, "card");
  });
  // Lets anything left over from loading be freed before the hook is added, so that a later call
  // can only come from this test's own unload.
  Frames(3);
  std::vector<std::size_t> freedWhenRun;
  // Stores how many cards had gone at each call, so the one list tells both how often the hook ran
  // and when.
  engine->AddHook(Engine::Phase::Freed, [&] { freedWhenRun.push_back(freed.size()); });
  Frames(3);
  EXPECT_TRUE(freedWhenRun.empty()) << "nothing destroyed";
  engine->scenes().LoadScene("Empty");
  for (int i = 0; i < 60 && freed.size() < 700; ++i) {
    Frames(1);
    // Checked only while cards remain, because the frame that frees the last one is also the frame
    // in which the hook runs.
    if (freed.size() < 700) {
      EXPECT_TRUE(freedWhenRun.empty()) << "cards still wait";
    }
  }
  Frames(3);
  // A single entry: the hook ran once, with all 700 gone, and stayed quiet in the extra frames.
  EXPECT_EQ(freedWhenRun, (std::vector<std::size_t>{700}));
}

TEST_F(EngineLifecycle, AComponentCanDestroyItselfAndItsSuccessorInOneStep) {
  Stepper *a = nullptr, *b = nullptr, *c = nullptr;
  Load("A", [&](Scene& s) {
    a = &s.CreateObject("a").AddComponent<Stepper>();
    b = &s.CreateObject("b").AddComponent<Stepper>();
    c = &s.CreateObject("c").AddComponent<Stepper>();
  });
  Frames(1);
  // The successor goes first and then the component whose Update is still running. Both leave
  // holes in the list right at the walker's place.
  a->action = [&] {
    engine->Destroy(b->gameObject());
    engine->Destroy(a->gameObject());
  };
  Frames(1);
  // One update per frame, so the walk neither skipped c nor ran it twice when its two predecessors
  // went.
  EXPECT_EQ(c->updates, 2);
  Frames(1);
  EXPECT_EQ(c->updates, 3);
  EXPECT_EQ(engine->scenes().FindPath("a"), nullptr);
}

TEST_F(EngineLifecycle, FindsByTagPathAndIndex) {
  Load("A", [&](Scene& s) {
    GameObject& list = s.CreateObject("List");
    for (int i = 0; i < 3; ++i)
      list.AddChild("Tile").AddChild("Label").tag = "t" + std::to_string(i);
    s.CreateObject("Hidden").SetActive(false);
  });
  auto& scenes = engine->scenes();
  // Indexes count from zero among siblings of the same name, so Tile[2] is the third tile.
  EXPECT_EQ(scenes.FindPath("List/Tile[2]/Label")->tag, "t2");
  // A path may start below a root object: Tile is found here without naming List. Without an
  // index, as on the next line, the first match is taken.
  EXPECT_EQ(scenes.FindPath("Tile[1]/Label")->tag, "t1");
  EXPECT_EQ(scenes.FindPath("Tile/Label")->tag, "t0");
  // An index past the last sibling, an unknown name and an empty path all give null instead of
  // throwing.
  EXPECT_EQ(scenes.FindPath("Tile[3]"), nullptr);
  EXPECT_EQ(scenes.FindPath("List/Nope"), nullptr);
  EXPECT_EQ(scenes.FindPath(""), nullptr);
  EXPECT_EQ(scenes.FindWithTag("t1")->name, "Label");
  // The message channel, like tag search, sees active objects only; inspection sees all.
  EXPECT_EQ(scenes.Find("Hidden"), nullptr);
  EXPECT_NE(scenes.FindPath("Hidden"), nullptr);
}

TEST_F(EngineLifecycle, TemplateCopiesRunTheirBuilderWithOwnReferences) {
  Load("A", [&](Scene& s) {
    GameObject& tile = s.CreateObject("Tile");
    // The builder works through self and captures no object of its own, so each copy's peer points
    // to the Inner made for that copy.
    tile.MakeTemplate([&](GameObject& self) {
      auto& probe = self.AddComponent<Probe>(&journal, "tile");
      probe.peer = &self.AddChild("Inner").AddComponent<Probe>(&journal, "inner");
    });
    tile.SetActive(false);
  });
  GameObject& tmpl = *engine->scenes().FindPath("Tile");
  GameObject& list = engine->scenes().activeScene()->CreateObject("List");
  GameObject& a = engine->Instantiate(tmpl, &list);
  GameObject& b = engine->Instantiate(tmpl, &list);
  // A copy takes over the template's inactive state and has to be switched on by its user.
  EXPECT_FALSE(a.activeSelf());
  a.SetActive(true);
  b.SetActive(true);
  auto* pa = a.GetComponent<Probe>();
  auto* pb = b.GetComponent<Probe>();
  EXPECT_EQ(pa->peer.get(), a.FindChild("Inner")->GetComponent<Probe>());
  EXPECT_NE(pa->peer.get(), pb->peer.get());
  // Copies keep the template's name and are added in order, so b is the second Tile under List;
  // the template itself stands outside List and is not counted.
  EXPECT_EQ(engine->scenes().FindPath("List/Tile[1]"), &b);
  // An object without a template builder cannot be copied, and the attempt throws.
  GameObject plain(*engine, "plain");
  EXPECT_THROW(engine->Instantiate(plain), std::logic_error);
}

// ---- routines ----

class Host : public Component {
 public:
  SP_COMPONENT(Host)
};

class Routines : public EngineLifecycle {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since Load works through the engine.
    EngineLifecycle::SetUp();
    Load("R", [&](Scene& s) { host = &s.CreateObject("host").AddComponent<Host>(); });
  }
  Host* host = nullptr;
  std::vector<uint64_t> frames;
};

// Records the frame number on both sides of the wait, so the difference of the two entries is the
// wait's length in frames. The vector is held by reference and must outlive the routine.
Routine WaitSeconds(std::vector<uint64_t>& frames, double s) {
  frames.push_back(Engine::Get().frameCount());
  co_await Seconds{s};
  frames.push_back(Engine::Get().frameCount());
}

TEST_F(Routines, SecondsCountGameTimeAndAtLeastOneFrame) {
  struct Case {
    double seconds, dt;
    // Four steps of 0.125 make 0.5 s. A wait of 0 s, or one shorter than a step, still takes one
    // frame. Thirty steps of 1/30 may not sum to exactly 1.0 in floating point, yet must not cost
    // a 31st frame.
    uint64_t framesLater;
  } cases[] = {{0.5, 0.125, 4}, {0.0, 0.125, 1}, {1.0, 1.0 / 30, 30}, {0.1, 0.25, 1}};
  for (const auto& c : cases) {
    frames.clear();
    host->StartRoutine(WaitSeconds(frames, c.seconds));
    // Stops once the second entry arrives; 40 leaves room above the longest case of 30 frames, and
    // a wait that fails to end shows as a missing entry.
    for (int i = 0; i < 40 && frames.size() < 2; ++i) engine->Frame(c.dt);
    ASSERT_EQ(frames.size(), 2u) << c.seconds;
    EXPECT_EQ(frames[1] - frames[0], c.framesLater) << c.seconds << " s at " << c.dt;
  }
}

Routine Steps(std::vector<std::string>& j) {
  j.push_back("first");  // runs inside StartRoutine
  co_await NextFrame{};
  j.push_back("next");
  co_await EndOfFrame{};
  j.push_back("end");
}

TEST_F(Routines, FirstStepRunsAtOnceThenBetweenFrames) {
  // Added to an object already in a loaded scene, so its Awake and OnEnable run at once and stand
  // before "first" in the journal.
  host->gameObject().AddComponent<Probe>(&journal, "late");
  host->StartRoutine(Steps(journal));
  EXPECT_EQ(journal.back(), "first");
  Frames(1);
  // Routines step after Update and before LateUpdate; end-of-frame steps come after LateUpdate.
  EXPECT_EQ(journal, (std::vector<std::string>{"late.Awake", "late.OnEnable", "first", "late.Start",
                                               "next", "late.Late", "end"}));
}

Routine Nested(std::vector<std::string>& j) {
  j.push_back("outer");
  // The inner routine starts inside the await, so "first" follows "outer" without a frame between;
  // the outer one goes on only after the inner one's last step.
  co_await Steps(j);
  j.push_back("outer done");
}

TEST_F(Routines, AwaitingARoutineWaitsForItsEnd) {
  host->StartRoutine(Nested(journal));
  Frames(3);
  EXPECT_EQ(journal, (std::vector<std::string>{"outer", "first", "next", "end", "outer done"}));
}

// Ticks once inside StartRoutine and once per frame after that. It has no end of its own, so it
// runs until its host or a stop call ends it.
Routine Forever(int& ticks) {
  for (;;) {
    ++ticks;
    co_await NextFrame{};
  }
}

TEST_F(Routines, StopWhenHostIsDisabledDestroyedOrAsked) {
  int a = 0, b = 0, c = 0;
  // A second host on the same object: disabling the first component must stop that one's routines
  // and leave these running.
  auto& hostB = host->gameObject().AddComponent<Host>();
  auto& hostC = engine->scenes().activeScene()->CreateObject("c").AddComponent<Host>();
  host->StartRoutine(Forever(a));
  hostB.StartRoutine(Forever(b));
  RoutineHandle hc = hostC.StartRoutine(Forever(c));
  Frames(2);
  host->SetEnabled(false);
  engine->Destroy(hostC.gameObject());
  Frames(3);
  // One tick at the start and two from the first two frames; the three frames after the stop add
  // nothing. The untouched b goes on to 3 + 3 = 6.
  EXPECT_EQ(a, 3);
  EXPECT_EQ(c, 3);
  // The handle stays usable after its host is destroyed and reports the routine as finished.
  EXPECT_TRUE(hc->done);
  EXPECT_EQ(b, 6);
  hostB.StopAllRoutines();
  Frames(2);
  EXPECT_EQ(b, 6);
}

Routine Throws(int& reached) {
  // Waits first, so the exception arises while the engine steps the routine in a frame, not inside
  // StartRoutine.
  co_await NextFrame{};
  throw std::runtime_error("routine failed");
  ++reached;
}

TEST_F(Routines, AnExceptionEndsOnlyThatRoutine) {
  int reached = 0, ticks = 0;
  host->StartRoutine(Throws(reached));
  host->StartRoutine(Forever(ticks));
  Frames(3);
  EXPECT_EQ(reached, 0);
  // One tick at the start plus three frames: the failing neighbour on the same host cost this
  // routine nothing.
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(ErrorsContaining("routine failed"), 1);
}

Routine WaitFlag(const bool& flag, int& done) {
  // The flag is captured by reference, so each test sees its current value, not the one it had
  // when the routine started.
  co_await WaitUntil{[&] { return flag; }};
  ++done;
}

TEST_F(Routines, WaitUntilTestsOncePerFrame) {
  bool flag = true;
  int done = 0;
  host->StartRoutine(WaitFlag(flag, done));
  EXPECT_EQ(done, 0);  // never in the frame it started
  Frames(1);
  EXPECT_EQ(done, 1);
  flag = false;
  host->StartRoutine(WaitFlag(flag, done));
  Frames(5);
  EXPECT_EQ(done, 1);
  flag = true;
  Frames(1);
  EXPECT_EQ(done, 2);
}

// ---- message channel ----

TEST_F(EngineLifecycle, MessagesFromAnyThreadRunBetweenFramesInOrder) {
  Probe* probe = nullptr;
  Load("M", [&](Scene& s) { probe = &s.CreateObject("Target").AddComponent<Probe>(&journal); });
  journal.clear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // The text is the sender's number. Posting only queues the command; the journal is written
      // when a frame delivers it, on the test's own thread, so it needs no lock.
      for (int i = 0; i < 100; ++i) engine->PostMessage("Target", "Ping", std::to_string(t));
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(journal.empty());
  // Spread over frames by the per-frame budget, but never fewer than the guaranteed few a frame.
  auto pings = [&] {
    // Picks out the pings, because the probe's Start and Late entries land in the same journal.
    return std::count_if(journal.begin(), journal.end(),
                         [](auto& s) { return s.rfind("p.Ping:", 0) == 0; });
  };
  Frames(1);
  EXPECT_GE(pings(), std::ptrdiff_t(Engine::kMessagesAlwaysDelivered));
  // The limit of 800 frames is enough even at one message per frame, so a stalled queue fails the
  // count below instead of looping on.
  for (int frame = 0; frame < 800 && pings() < 800; ++frame) Frames(1);
  EXPECT_EQ(pings(), 800);
  // A command for an unknown object or method is posted without complaint; the error line comes
  // when a frame tries to deliver it.
  engine->PostMessage("Nobody", "Ping", "");
  engine->PostMessage("Target", "Pong", "");
  Frames(1);
  EXPECT_EQ(ErrorsContaining("no active object named \"Nobody\""), 1);
  EXPECT_EQ(ErrorsContaining("Target has no method \"Pong\""), 1);
}

// Each command takes a while, as a scene load does.
class SlowCommands : public Component {
 public:
  SP_COMPONENT(SlowCommands)
  SlowCommands() {
    Expose("Work", [this](const std::string& text) {
      // Two milliseconds per command use up the frame's time budget quickly, so the guaranteed
      // number is what decides the first frame's share.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      received.push_back(text);
    });
  }
  std::vector<std::string> received;
};

// A flooding host must neither stall frames nor grow the queue without end: each frame takes a
// bounded share, in order, and what finds the queue full is refused with an error line.
TEST_F(EngineLifecycle, CommandFloodIsSpreadOverFramesAndBounded) {
  SlowCommands* slow = nullptr;
  Load("M", [&](Scene& s) {
    slow = &s.CreateObject("Slow").AddComponent<SlowCommands>();
    s.CreateObject("Target").AddComponent<Probe>(&journal);
  });
  std::vector<std::string> pings;
  // Collects the pings of the last frames without their seven-character prefix "p.Ping:", then
  // empties the journal so that none is counted twice.
  auto takePings = [&] {
    for (auto& line : journal)
      if (line.starts_with("p.Ping:")) pings.push_back(line.substr(7));
    journal.clear();
  };

  for (int i = 0; i < 100; ++i) engine->PostMessage("Slow", "Work", std::to_string(i));
  Frames(1);  // the time budget ends the frame's share after the guaranteed ones
  EXPECT_EQ(slow->received.size(), Engine::kMessagesAlwaysDelivered);
  for (int frame = 0; frame < 100 && slow->received.size() < 100; ++frame) Frames(1);
  ASSERT_EQ(slow->received.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(slow->received[size_t(i)], std::to_string(i));

  const size_t extra = 5;
  // The last five posts find the queue full. The first refusal is reported at once; the other four
  // are gathered into one line, which the next frame writes.
  for (size_t i = 0; i < Engine::kMaxQueuedMessages + extra; ++i)
    engine->PostMessage("Target", "Ping", std::to_string(i));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Message refused: the command queue is full (" +
                           std::to_string(Engine::kMaxQueuedMessages) +
                           " commands waiting); Target.Ping dropped");
  Frames(1);
  takePings();
  // An upper bound only, since the time budget may end the share earlier.
  EXPECT_LE(pings.size(), Engine::kMessagesPerFrame);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "Message refused: " + std::to_string(extra - 1) +
                           " more commands dropped while the command queue was full");
  for (int frame = 0; frame < 1000 && pings.size() < Engine::kMaxQueuedMessages; ++frame) {
    Frames(1);
    takePings();
  }
  ASSERT_EQ(pings.size(), Engine::kMaxQueuedMessages);
  // The refused commands were the last ones posted, so the accepted numbers run from 0 without a
  // gap.
  for (size_t i = 0; i < pings.size(); ++i) ASSERT_EQ(pings[i], std::to_string(i));

  // The queue is bounded by its text too, and takes commands again once drained.
  pings.clear();
  errors.clear();
  const std::string half(Engine::kMaxQueuedBytes / 2, 'x');
  engine->PostMessage("Target", "Ping", half);
  // Refused although only one command is waiting, which shows that the limit on text applied and
  // not the one on the number of commands.
  engine->PostMessage("Target", "Ping", half);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("the command queue is full (1 commands waiting)"), std::string::npos);
  Frames(1);
  engine->PostMessage("Target", "Ping", "after");
  Frames(1);
  takePings();
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_EQ(pings.back(), "after");
  // A single refusal leaves nothing to gather, so no second line follows as it did after the
  // flood.
  EXPECT_EQ(errors.size(), 1u);
}

// The engine's own rules stop a debug build at once, naming the rule that broke.
class EngineRulesDeathTest : public EngineLifecycle {};

TEST_F(EngineRulesDeathTest, ABrokenRuleStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of release builds";
#else
  Stepper* stepper = nullptr;
  GameObject* holder = nullptr;
  Load("A", [&](Scene& s) {
    holder = &s.CreateObject("holder");
    stepper = &holder->AddComponent<Stepper>();
  });
  Frames(1);
  struct Case {
    const char* rule;
    std::function<void()> breakIt;
  } cases[] = {
      {"a scene build ends only after it began", [&] { engine->EndBuild(); }},
      {"only a destroyed object is buried",
       [&] { engine->Bury(std::make_unique<GameObject>(*engine, "alive")); }},
      {"a component is used once it is on an object", [] { Idle().gameObject(); }},
      // Its memory waits for the end of the frame; its place in the step lists is gone.
      {"only a component that is alive and on an object goes live",
       [&] {
         engine->Destroy(*holder);
         engine->SetLive(*stepper, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each case runs in a child process, so the holder destroyed by the last one stays alive in
    // this process. The rule's text is matched as a pattern against the child's error output.
    EXPECT_DEATH(c.breakIt(), std::string("stickerplay: broken rule: ") + c.rule);
  }
#endif
}

TEST_F(EngineLifecycle, OneEngineAtATime) {
  // The fixture's own engine is still running, so constructing another must throw.
  EXPECT_THROW(Engine(ModuleSettings{}), std::runtime_error);
}

TEST(EulerAngles, TurnAboutZThenXThenY) {
  // (-90, 0, 0) turns the +Y face towards the viewer at -Z.
  Vec3 up = EulerDegrees({-90, 0, 0}) * Vec3(0, 1, 0);
  EXPECT_NEAR(up.z, -1, 1e-5);
  for (Vec3 e : {Vec3(10, 20, 30), Vec3(350, 90.5f, 0), Vec3(45, 0, 270)}) {
    // Compares rotations, not angles: 350 degrees may come back as -10. A quaternion and its
    // negative are the same turn, hence the absolute value of the dot product.
    Vec3 back = ToEulerDegrees(EulerDegrees(e));
    Quat a = EulerDegrees(e), b = EulerDegrees(back);
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1, 1e-5) << e.x << " " << e.y << " " << e.z;
  }
}

}  // namespace
}  // namespace sp
