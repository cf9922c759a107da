// The JNI host channel inside a real VM that this test starts, talking to the recording
// com.velmora.unity.CustomUnityPlayer; then the bridge's every outbound call through it.
#include <gtest/gtest.h>
#include <jni.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "jni/jni_host_channel.h"
#include "module/host_channel_hook.h"
#include "stickerplay/module.hpp"

namespace sp {
namespace {

// Drives JniHostChannel against a Java class that records what it receives, and checks both the
// calls that arrive and the errors that come back. JniHostTest shares one VM, installs a fresh
// Java player for each test and reads its record back through Calls. JniModuleTest hands such a
// channel to a whole module, so bridge calls travel through module, channel and JNI to the same
// player. The VM and the player class's statics outlive a test, so SetUp and TearDown reset the
// instance.
constexpr const char* kHostClass = "com.velmora.unity.CustomUnityPlayer";

// One VM per process, started on first use by the thread that runs the tests.
JavaVM* Vm() {
  // The static runs the lambda once, so a failed start is remembered as null and not tried again;
  // JNI allows one VM per process. The creating thread is attached to the VM as its main thread.
  static JavaVM* vm = []() -> JavaVM* {
    std::string classPath = std::string("-Djava.class.path=") + SP_TEST_HOST_JAR;
    // JavaVMOption holds plain pointers, so classPath must live until JNI_CreateJavaVM returns.
    // With -Xcheck:jni the VM also checks the JNI calls made by the channel and by the tests.
    JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr},
                              {const_cast<char*>("-Xcheck:jni"), nullptr}};
    JavaVMInitArgs args{JNI_VERSION_1_6, 2, options, JNI_FALSE};
    JavaVM* created = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    return created;
  }();
  return vm;
}

// One call as the Java player recorded it. A missing argument stands for a Java null, which keeps
// a call without a text apart from one with an empty text; thread is a thread's name.
struct Call {
  std::string method;
  std::optional<std::string> argument;
  std::string thread;
};

class JniHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Vm(), nullptr) << "the Java VM did not start";
    env = ThreadEnv(Vm());
    ASSERT_NE(env, nullptr);
    // This thread does not return to Java between tests, so local references would pile up; the
    // frame lets TearDown release them together.
    ASSERT_EQ(env->PushLocalFrame(1024), 0);
    player = Static("com/velmora/unity/CustomUnityPlayer");
    instance = Checked(env->NewObject(player, Method(player, "<init>", "()V")));
    SetInstance(instance);
    CallStatic("resetGetInstanceCalls", "()V");
    host = std::make_unique<JniHostChannel>(Vm(), env, SystemClassLoader());
  }
  void TearDown() override {
    // The channel goes first, so an exception left by its release is still caught by the check
    // below.
    host.reset();
    SetInstance(nullptr);
    EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception is left pending";
    env->ExceptionClear();
    env->PopLocalFrame(nullptr);
  }

  // The test's own JNI calls: a Java exception there is a fault of the test host.
  template <class T>
  T Checked(T result) {
    // The JNI call is the argument, so it has already run here. Its exception must be cleared at
    // once, because most JNI functions may not be called while one is pending.
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      env->ExceptionClear();
      ADD_FAILURE() << "the test host threw";
    }
    return result;
  }
  void Checked() { Checked(0); }
  jclass Static(const char* name) {
    jclass cls = Checked(env->FindClass(name));
    EXPECT_NE(cls, nullptr) << name;
    return cls;
  }
  jmethodID StaticMethod(jclass cls, const char* method, const char* signature) {
    return Checked(env->GetStaticMethodID(cls, method, signature));
  }
  jmethodID Method(jclass cls, const char* method, const char* signature) {
    return Checked(env->GetMethodID(cls, method, signature));
  }
  void CallStatic(const char* method, const char* signature) {
    env->CallStaticVoidMethod(player, StaticMethod(player, method, signature));
    Checked();
  }
  void SetInstance(jobject obj) {
    env->CallStaticVoidMethod(
        player, StaticMethod(player, "setInstance", "(Lcom/velmora/unity/CustomUnityPlayer;)V"),
        obj);
    Checked();
  }
  int GetInstanceCalls() {
    return Checked(
        env->CallStaticIntMethod(player, StaticMethod(player, "getInstanceCalls", "()I")));
  }
  jobject SystemClassLoader() {
    jclass loader = Static("java/lang/ClassLoader");
    return Checked(env->CallStaticObjectMethod(
        loader, StaticMethod(loader, "getSystemClassLoader", "()Ljava/lang/ClassLoader;")));
  }
  // The host method throws `exceptionClass` made with `message` (none when missing).
  void FailOn(const std::string& method, const char* exceptionClass,
              std::optional<std::string> message) {
    // exceptionClass is in JNI's slash form and must name a RuntimeException, which failOn's
    // signature demands. The constructor without arguments leaves the Java message null, unlike an
    // empty message.
    jclass cls = Static(exceptionClass);
    jobject failure =
        message ? Checked(env->NewObject(cls, Method(cls, "<init>", "(Ljava/lang/String;)V"),
                                         Checked(ToJavaString(env, *message))))
                : Checked(env->NewObject(cls, Method(cls, "<init>", "()V")));
    jstring name = Checked(ToJavaString(env, method));
    env->CallVoidMethod(
        instance, Method(player, "failOn", "(Ljava/lang/String;Ljava/lang/RuntimeException;)V"),
        name, failure);
    Checked();
  }
  std::vector<Call> Calls() {
    jobject list =
        Checked(env->CallObjectMethod(instance, Method(player, "calls", "()Ljava/util/List;")));
    jclass listClass = Static("java/util/List");
    jclass callClass = Static("com/velmora/unity/CustomUnityPlayer$Call");
    jint size = Checked(env->CallIntMethod(list, Method(listClass, "size", "()I")));
    jmethodID get = Method(listClass, "get", "(I)Ljava/lang/Object;");
    auto field = [&](jobject call, const char* name) {
      jfieldID id = Checked(env->GetFieldID(callClass, name, "Ljava/lang/String;"));
      return static_cast<jstring>(env->GetObjectField(call, id));
    };
    std::vector<Call> out;
    for (jint i = 0; i < size; ++i) {
      jobject call = Checked(env->CallObjectMethod(list, get, i));
      jstring method = field(call, "method"), argument = field(call, "argument"),
              thread = field(call, "thread");
      out.push_back({ToUtf8(env, method),
                     argument ? std::optional(ToUtf8(env, argument)) : std::nullopt,
                     ToUtf8(env, thread)});
      // Released per element, so the number of live references does not grow with the list. The
      // casts give the braced list one element type.
      for (jobject local : {jobject(call), jobject(method), jobject(argument), jobject(thread)})
        env->DeleteLocalRef(local);
    }
    return out;
  }
  HostObject Receiver() {
    HostClass cls = host->Connect(kHostClass);
    EXPECT_TRUE(cls);
    return cls ? host->Receiver(cls) : nullptr;
  }
  // Turns a refusal into text the tests can compare: the HostCallError's message, or "no error"
  // when the call returns. It also requires that the channel cleared the Java exception before
  // throwing; other C++ exception types pass through.
  std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const HostCallError& e) {
      EXPECT_FALSE(env->ExceptionCheck());
      return e.what();
    }
    return "no error";
  }

  JNIEnv* env = nullptr;
  jclass player = nullptr;
  jobject instance = nullptr;
  std::unique_ptr<JniHostChannel> host;
};

TEST_F(JniHostTest, FindsTheHostClassOnlyByItsName) {
  EXPECT_TRUE(host->Connect(kHostClass));
  JniHostChannel withoutLoader(Vm(), env, nullptr);
  EXPECT_TRUE(withoutLoader.Connect(kHostClass));
  // Each name has a different flaw: an unknown class, no name at all, an empty part, slashes, a
  // trailing semicolon, a leading dot. Connect answers these with an empty handle rather than an
  // exception.
  for (const char* name : {"com.velmora.unity.Missing", "", "com..velmora", "com/velmora/unity",
                           "com.velmora.unity.CustomUnityPlayer;", ".com.velmora"}) {
    EXPECT_FALSE(host->Connect(name)) << name;
    EXPECT_FALSE(withoutLoader.Connect(name)) << name;
    EXPECT_FALSE(env->ExceptionCheck()) << name;
  }
}

TEST_F(JniHostTest, GetInstanceIsAskedUntilItAnswersAnObject) {
  HostClass cls = host->Connect(kHostClass);
  SetInstance(nullptr);
  EXPECT_FALSE(host->Receiver(cls));
  SetInstance(instance);
  HostObject obj = host->Receiver(cls);
  ASSERT_TRUE(obj);
  host->Call(obj, "unityIsReady", std::nullopt);
  // One request answered null and one answered the player; Call uses the object it is given and
  // does not ask again.
  EXPECT_EQ(GetInstanceCalls(), 2);
  ASSERT_EQ(Calls().size(), 1u);
}

TEST_F(JniHostTest, AGetInstanceThatDoesNotAnswerAnObjectIsAnError) {
  struct Case {
    const char* hostClass;
    std::string error;
  } cases[] = {
      {"com.velmora.unity.HostShapes$IntInstance",
       "java.lang.NoSuchMethodException: no static getInstance() that returns an object"},
      {"com.velmora.unity.HostShapes$InstanceMethod",
       "java.lang.NoSuchMethodException: no static getInstance() that returns an object"},
      {"com.velmora.unity.HostShapes$NoInstance",
       "java.lang.NoSuchMethodException: com.velmora.unity.HostShapes$NoInstance.getInstance()"},
      {"com.velmora.unity.HostShapes$ThrowingInstance",
       "java.lang.IllegalStateException: no player yet"},
  };
  for (const Case& c : cases) {
    // Connect does not demand a getInstance, so it succeeds here and the error comes from
    // Receiver. A getInstance of the wrong kind is told apart from a missing one, and one that
    // throws passes on its own exception's text.
    HostClass cls = host->Connect(c.hostClass);
    ASSERT_TRUE(cls) << c.hostClass;
    EXPECT_EQ(ErrorOf([&] { host->Receiver(cls); }), c.error) << c.hostClass;
  }
  EXPECT_EQ(ErrorOf([&] { host->Receiver(nullptr); }), "java.lang.NullPointerException: no class");
}

TEST_F(JniHostTest, TextsArriveAsJavaStrings) {
  // JNI's own string functions use modified UTF-8, which writes a zero character and characters
  // beyond 16 bits differently from standard UTF-8, so those cases would arrive wrong if passed on
  // unconverted. A stray byte becomes one U+FFFD (\xef\xbf\xbd), and so does the cut sequence
  // \xe2\x82, two bytes giving one mark. The length 3 keeps the text from ending at its zero.
  struct Case {
    std::string sent, received;
  } cases[] = {
      {R"({"category":"gaming_stickers","action":"virtual_dice_roll","label":"3","value":0})",
       R"({"category":"gaming_stickers","action":"virtual_dice_roll","label":"3","value":0})"},
      {"", ""},
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},  // Hebrew
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // beyond 16 bits: a surrogate pair in Java
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"cut \xe2\x82", "cut \xef\xbf\xbd"},
  };
  HostObject obj = Receiver();
  for (const Case& c : cases) host->Call(obj, "onAnalytics", c.sent);
  host->Call(obj, "unityIsReady", std::nullopt);
  std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(calls[i].method, "onAnalytics");
    EXPECT_EQ(calls[i].argument, cases[i].received) << i;
  }
  EXPECT_EQ(calls.back().method, "unityIsReady");
  EXPECT_EQ(calls.back().argument, std::nullopt);
}

TEST_F(JniHostTest, JavaExceptionsBecomeCallErrorsAndAreCleared) {
  struct Case {
    const char* exceptionClass;
    std::optional<std::string> message;
    std::string error;
  } cases[] = {
      {"java/lang/IllegalStateException", "host view is gone",
       "java.lang.IllegalStateException: host view is gone"},
      {"java/lang/UnsupportedOperationException", std::nullopt,
       "java.lang.UnsupportedOperationException"},
      {"java/lang/IllegalArgumentException", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
       "java.lang.IllegalArgumentException: \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
  };
  HostObject obj = Receiver();
  for (const Case& c : cases) {
    FailOn("RODIROZ_onState", c.exceptionClass, c.message);
    EXPECT_EQ(ErrorOf([&] { host->Call(obj, "RODIROZ_onState", "{}"); }), c.error);
    host->Call(obj, "unityIsReady", std::nullopt);  // the VM is usable again
  }
  // The player records the throwing calls too, so each of the three cases leaves two entries, six
  // in all.
  EXPECT_EQ(Calls().size(), 2 * std::size(cases));
}

TEST_F(JniHostTest, MethodsThatDoNotExistAreErrors) {
  HostObject obj = Receiver();
  // Lookup goes by name and by whether a text is given, and needs a method without a result; each
  // case breaks one of these.
  struct Case {
    const char* method;
    std::optional<std::string> argument;
  } cases[] = {
      {"noSuchMethod", "x"},
      {"onAnalytics", std::nullopt},       // exists only with a text
      {"unityIsReady", "x"},               // exists only without one
      {"calls", std::nullopt},             // returns a value
      {"java.lang.Object", std::nullopt},  // not a method name
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_NE(ErrorOf([&] { host->Call(obj, c.method, c.argument); }), "no error") << c.method;
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ErrorOf([&] { host->Call(nullptr, "unityIsReady", std::nullopt); }),
            "java.lang.NullPointerException: no object");
}

TEST_F(JniHostTest, ANativeThreadAttachesItselfAndLetsGoOfItsHandles) {
  // Made on the test thread and used on the worker below, which a JNI local reference would not
  // allow, as it is valid only on the thread that created it.
  HostObject obj = Receiver();
  std::string error;
  std::thread worker([&] {
    // An exception that leaves a thread's function ends the process, so its text is carried out
    // and compared after the join.
    try {
      // The worker's FindClass could not see application classes; the kept loader can.
      HostObject own = host->Receiver(host->Connect(kHostClass));
      host->Call(own, "SCANNER_onState", "from a native thread");
      host->Call(obj, "unityIsReady", std::nullopt);
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  worker.join();
  EXPECT_EQ(error, "");
  std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].argument, "from a native thread");
  // This is the name the worker bears in Java once the channel has attached it to the VM.
  EXPECT_EQ(calls[0].thread, "stickerplay");
}

// The module with the JNI host channel in place, its frames on this thread.
class JniModuleTest : public JniHostTest {
 protected:
  void SetUp() override {
    JniHostTest::SetUp();
    // A failed ASSERT leaves only the function it stands in, so the base set-up can have stopped
    // halfway and still return here.
    if (HasFatalFailure()) return;
    stickerplay::Settings settings;
    settings.dataFolder = ::testing::TempDir() + "sp_jni_module_test";
    settings.developmentBuild = true;
    settings.randomSeed = 7;
    module = std::make_unique<stickerplay::Module>(settings,
                                                   [this](bool isError, const std::string& text) {
                                                     if (isError) errors.push_back(text);
                                                   });
    // Comes before the first Frame, because that frame already sends unityIsReady, which has to
    // reach this channel.
    stickerplay::UseHostChannel(*module, std::make_unique<JniHostChannel>(Vm(), env, nullptr));
  }
  void TearDown() override {
    // The module owns a channel that uses the VM, so it goes before the base class looks for
    // pending exceptions and pops the local frame.
    module.reset();
    JniHostTest::TearDown();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) module->Frame(1.0 / 30);
  }

  std::unique_ptr<stickerplay::Module> module;
  std::vector<std::string> errors;
};

TEST_F(JniModuleTest, EveryBridgeCallReachesTheJavaHost) {
  Frames(1);
  Bridge* bridge = Bridge::GetInstance();
  ASSERT_NE(bridge, nullptr);
  // An argument of nullopt means the Java method takes no text; the empty text in the last case is
  // a real argument and must arrive as one.
  struct Case {
    std::function<void()> send;
    std::string method;
    std::optional<std::string> argument;
  } cases[] = {
      {[&] { bridge->SendAnalytics("gaming_stickers", "virtual_dice_roll", "3", 0); },
       "onAnalytics",
       R"({"category":"gaming_stickers","action":"virtual_dice_roll","label":"3","value":0})"},
      {[&] { bridge->RODIROZ_SendState(R"({"currentState":"GameState_Play"})"); },
       "RODIROZ_onState", R"({"currentState":"GameState_Play"})"},
      {[&] { bridge->RODIROZ_ShowHighScore(); }, "RODIROZ_onShowHighScore", std::nullopt},
      {[&] { bridge->ZORUZAVEDEVIDE_SendState(R"({"currentState":"GSState_Init"})"); },
       "ZORUZAVEDEVIDE_onState", R"({"currentState":"GSState_Init"})"},
      {[&] { bridge->ZORUZAVEDEVIDE_ShowInstructions("https://example.invalid/i"); },
       "ZORUZAVEDEVIDE_onShowInstructions", "https://example.invalid/i"},
      {[&] { bridge->SCANNER_SendState(R"({"currentState":"ScannerState_FoundAudio"})"); },
       "SCANNER_onState", R"({"currentState":"ScannerState_FoundAudio"})"},
      {[&] { bridge->SCANNER_ShowWebContent(""); }, "SCANNER_onShowWebContent", ""},
  };
  for (const Case& c : cases) c.send();
  bridge->SCANNER_ShowWebContent(std::nullopt);  // sends nothing
  std::vector<Call> calls = Calls();
  // unityIsReady from the first frame sits at index 0, so case i is at i + 1: seven cases give
  // eight calls, and the missing web address adds none.
  ASSERT_EQ(calls.size(), std::size(cases) + 1);
  EXPECT_EQ(calls[0].method, "unityIsReady");
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(calls[i + 1].method, cases[i].method);
    EXPECT_EQ(calls[i + 1].argument, cases[i].argument) << cases[i].method;
  }
  EXPECT_EQ(GetInstanceCalls(), 1) << "the host object is fetched once and kept";
  EXPECT_TRUE(errors.empty());
}

TEST_F(JniModuleTest, AHostObjectThatComesLateGetsTheCallsAfterIt) {
  SetInstance(nullptr);
  Frames(2);
  // One error for two frames: unityIsReady is tried once and then dropped, not repeated.
  EXPECT_EQ(errors, std::vector<std::string>{
                        "Bridge: callNative: getInstance returned no object; unityIsReady not "
                        "delivered"});
  SetInstance(instance);
  Bridge::GetInstance()->RODIROZ_ShowHighScore();
  Bridge::GetInstance()->RODIROZ_ShowHighScore();
  std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "RODIROZ_onShowHighScore");
  // The first request answered null during the frames, the second answered the player for the
  // first ShowHighScore, and the second ShowHighScore used the kept object.
  EXPECT_EQ(GetInstanceCalls(), 2);
}

TEST_F(JniModuleTest, AThrowingHostMethodIsLoggedAndTheNextCallGoesThrough) {
  FailOn("unityIsReady", "java/lang/IllegalStateException", "host view is gone");
  Frames(2);
  EXPECT_EQ(errors, std::vector<std::string>{"Bridge: callNative: unityIsReady failed: "
                                             "java.lang.IllegalStateException: host view is gone"});
  Bridge::GetInstance()->RODIROZ_ShowHighScore();
  std::vector<Call> calls = Calls();
  // The player also recorded the unityIsReady that threw, so the high-score call is the second
  // entry.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].method, "RODIROZ_onShowHighScore");
}

}  // namespace
}  // namespace sp
