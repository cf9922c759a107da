// The native methods of com.velmora.stickerplay.StickerplayNative: the module's door for Java
// hosts.
//
// One module at a time. `send`, `touch`, `swipe` and `stop` may come from any Java thread; the
// frame calls from one thread at a time (the module's main thread), on which the host's
// CustomUnityPlayer and the log listener are called. No C++ exception crosses into Java: failures
// are thrown as Java exceptions.
#include <jni.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "jni/jni_java_host.h"
#include "module/java_host_hook.h"
#include "platform/core/log.h"
#include "stickerplay/module.hpp"

namespace {

JavaVM* g_vm = nullptr;

// The module and who is using it. `destroy` waits for every use to end before the module goes.
struct Door {
  std::mutex mutex;
  std::condition_variable idle;
  std::unique_ptr<stickerplay::Module> module;
  int users = 0;
  bool closing = false;
  std::thread::id frameThread;  // the thread inside a frame call now; none when idle
  std::thread::id ownThreadId;  // the module's own main thread while it runs
  std::mutex threadMutex;       // taken before `mutex`; guards ownThread
  std::thread ownThread;        // the module's own main thread, when `start` made one
};
Door g_door;

// Set while this thread runs the module's frames, to refuse calls that would re-enter them from a
// host callback or a log listener.
thread_local bool t_inFrames = false;

struct LogListener {
  std::mutex mutex;
  jobject listener = nullptr;  // global reference
  jmethodID onLog = nullptr;
};
LogListener g_log;

// Messages may quote the host's own texts, so they are made as Java strings: ThrowNew would take
// them as modified UTF-8, which a character beyond 16 bits breaks.
void Throw(JNIEnv* env, const char* cls, const std::string& message) {
  if (env->ExceptionCheck()) return;
  sp::LocalFrame frame(env, 4);
  if (!frame) return;
  jclass c = env->FindClass(cls);
  if (!c) return;  // FindClass has left its own exception pending
  jmethodID init = env->GetMethodID(c, "<init>", "(Ljava/lang/String;)V");
  if (!init) return;
  jstring text = sp::ToJavaString(env, message);
  if (!text) return;
  auto thrown = static_cast<jthrowable>(env->NewObject(c, init, text));
  if (thrown) env->Throw(thrown);
}

constexpr const char* kIllegalState = "java/lang/IllegalStateException";
constexpr const char* kIllegalArgument = "java/lang/IllegalArgumentException";
constexpr const char* kNullPointer = "java/lang/NullPointerException";
constexpr const char* kRuntime = "java/lang/RuntimeException";

// A use of the module. Main-thread uses are exclusive to one thread at a time.
class Use {
 public:
  enum Kind { AnyThread, MainThread };
  explicit Use(Kind kind) {
    std::lock_guard lock(g_door.mutex);
    if (!g_door.module || g_door.closing) {
      reason_ = "no module: call create first";
      return;
    }
    if (kind == MainThread) {
      auto self = std::this_thread::get_id();
      if (g_door.frameThread != std::thread::id() && g_door.frameThread != self) {
        reason_ = "another thread is running the module's frames";
        return;
      }
      if (g_door.frameThread == std::thread::id()) {
        g_door.frameThread = self;
        ownsFrameThread_ = true;
      }
    }
    ++g_door.users;
    module_ = g_door.module.get();
  }
  ~Use() {
    if (!module_) return;
    std::lock_guard lock(g_door.mutex);
    --g_door.users;
    if (ownsFrameThread_) g_door.frameThread = std::thread::id();
    g_door.idle.notify_all();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

  stickerplay::Module* operator->() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  const char* reason() const { return reason_; }

 private:
  stickerplay::Module* module_ = nullptr;
  const char* reason_ = "";
  bool ownsFrameThread_ = false;
};

// Runs the module's frames on this thread, refusing a call from inside them.
template <class Fn>
void InFrames(JNIEnv* env, const char* what, Fn&& fn) {
  if (t_inFrames) {
    Throw(env, kIllegalState, std::string(what) + " called from inside the module's frames");
    return;
  }
  Use use(Use::MainThread);
  if (!use) {
    Throw(env, kIllegalState, use.reason());
    return;
  }
  t_inFrames = true;
  try {
    fn(use);
  } catch (const std::exception& e) {
    Throw(env, kRuntime, e.what());
  } catch (...) {
    Throw(env, kRuntime, "unknown error");
  }
  t_inFrames = false;
}

void DeliverLog(bool isError, const std::string& text) {
  JNIEnv* env = sp::ThreadEnv(g_vm);
  if (!env) return;
  sp::LocalFrame frame(env, 4);
  if (!frame) return;
  jobject listener = nullptr;
  jmethodID onLog = nullptr;
  {
    std::lock_guard lock(g_log.mutex);
    if (!g_log.listener) return;
    listener = env->NewLocalRef(g_log.listener);
    onLog = g_log.onLog;
  }
  if (!listener) return;
  jstring line = sp::ToJavaString(env, text);
  if (line) env->CallVoidMethod(listener, onLog, isError ? JNI_TRUE : JNI_FALSE, line);
  // The log is the only place a failing listener could be reported, so it is only dropped.
  if (env->ExceptionCheck()) env->ExceptionClear();
}

// Reads a String field; null stays missing.
bool StringField(JNIEnv* env, jobject obj, jclass cls, const char* name, std::string& out) {
  jfieldID id = env->GetFieldID(cls, name, "Ljava/lang/String;");
  if (!id) return false;
  auto value = static_cast<jstring>(env->GetObjectField(obj, id));
  if (value) out = sp::ToUtf8(env, value);
  return true;
}

bool ReadSettings(JNIEnv* env, jobject settings, stickerplay::Settings& out) {
  jclass cls = env->GetObjectClass(settings);
  std::string platform;
  if (!StringField(env, settings, cls, "dataFolder", out.dataFolder) ||
      !StringField(env, settings, cls, "resourcesFolder", out.resourcesFolder) ||
      !StringField(env, settings, cls, "platform", platform) ||
      !StringField(env, settings, cls, "sampleContentBase", out.sampleContentBase) ||
      !StringField(env, settings, cls, "recognitionEndpoint", out.recognitionEndpoint) ||
      !StringField(env, settings, cls, "caBundle", out.caBundle))
    return false;
  if (!platform.empty()) out.platform = platform;
  jfieldID development = env->GetFieldID(cls, "developmentBuild", "Z");
  jfieldID width = env->GetFieldID(cls, "screenWidth", "I");
  jfieldID height = env->GetFieldID(cls, "screenHeight", "I");
  jfieldID seed = env->GetFieldID(cls, "randomSeed", "Ljava/lang/Long;");
  if (!development || !width || !height || !seed) return false;
  out.developmentBuild = env->GetBooleanField(settings, development) == JNI_TRUE;
  out.screenWidth = env->GetIntField(settings, width);
  out.screenHeight = env->GetIntField(settings, height);
  if (jobject value = env->GetObjectField(settings, seed)) {
    jclass longClass = env->GetObjectClass(value);
    jmethodID longValue = env->GetMethodID(longClass, "longValue", "()J");
    if (!longValue) return false;
    out.randomSeed = static_cast<uint64_t>(env->CallLongMethod(value, longValue));
    if (env->ExceptionCheck()) return false;
  }
  return true;
}

// The loader of the class whose native method was called: the application's, which also holds
// the host's CustomUnityPlayer.
jobject ClassLoaderOf(JNIEnv* env, jclass cls) {
  jclass classClass = env->GetObjectClass(cls);
  jmethodID getClassLoader =
      env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
  if (!getClassLoader) return nullptr;
  jobject loader = env->CallObjectMethod(cls, getClassLoader);
  if (env->ExceptionCheck()) return nullptr;
  return loader;
}

void Create(JNIEnv* env, jclass self, jobject settingsObject) {
  if (!settingsObject) return Throw(env, kNullPointer, "settings");
  if (t_inFrames) return Throw(env, kIllegalState, "create called from inside the module's frames");
  sp::LocalFrame frame(env, 16);
  if (!frame) return;
  stickerplay::Settings settings;
  if (!ReadSettings(env, settingsObject, settings)) {
    if (!env->ExceptionCheck()) Throw(env, kIllegalArgument, "unreadable settings");
    return;
  }
  jobject loader = ClassLoaderOf(env, self);
  if (env->ExceptionCheck()) return;

  {
    std::lock_guard lock(g_door.mutex);
    if (g_door.module || g_door.closing)
      return Throw(env, kIllegalState, "a module exists already: destroy it first");
    g_door.closing = true;  // reserved: the module is built outside the lock, since it logs
  }
  std::unique_ptr<stickerplay::Module> module;
  try {
    auto host = std::make_shared<std::unique_ptr<sp::JavaHost>>(
        std::make_unique<sp::JniJavaHost>(g_vm, env, loader));
    sp::SetJavaHostFactory([host] { return std::move(*host); });
    try {
      module = std::make_unique<stickerplay::Module>(settings, DeliverLog);
    } catch (...) {
      sp::SetJavaHostFactory(nullptr);
      throw;
    }
    sp::SetJavaHostFactory(nullptr);
  } catch (const std::exception& e) {
    Throw(env, kIllegalArgument, e.what());
  }
  std::lock_guard lock(g_door.mutex);
  g_door.module = std::move(module);
  g_door.closing = false;
}

void JoinOwnThread() {
  std::lock_guard lock(g_door.threadMutex);
  if (g_door.ownThread.joinable()) g_door.ownThread.join();
}

void Destroy(JNIEnv* env) {
  if (t_inFrames)
    return Throw(env, kIllegalState, "destroy called from inside the module's frames");
  std::unique_ptr<stickerplay::Module> module;
  {
    std::unique_lock lock(g_door.mutex);
    if (!g_door.module || g_door.closing) return;
    g_door.closing = true;
    // A live run that begins just after a stop clears it again; asking until every use has
    // ended covers that.
    while (g_door.users > 0) {
      g_door.module->Stop();
      g_door.idle.wait_for(lock, std::chrono::milliseconds(20));
    }
    module = std::move(g_door.module);
  }
  JoinOwnThread();
  // Outside the lock: the teardown still logs, and a log listener may call back in.
  module.reset();
  std::lock_guard lock(g_door.mutex);
  g_door.closing = false;
}

void OwnMainThread() {
  JNIEnv* env = nullptr;
  JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("stickerplay-main"), nullptr};
#ifdef __ANDROID__
  bool attached = g_vm->AttachCurrentThread(&env, &args) == JNI_OK;
#else
  bool attached = g_vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) == JNI_OK;
#endif
  stickerplay::Module* module = nullptr;
  {
    std::lock_guard lock(g_door.mutex);
    module = g_door.module.get();  // kept alive by the use that Start counted for this thread
  }
  if (!attached) sp::LogError("StickerplayNative: the module's thread cannot attach to the VM");
  if (attached && module) {
    t_inFrames = true;
    try {
      module->RunLive(0);
    } catch (...) {
    }
    t_inFrames = false;
  }
  {
    std::lock_guard lock(g_door.mutex);
    --g_door.users;
    g_door.frameThread = std::thread::id();
    g_door.ownThreadId = std::thread::id();
    g_door.idle.notify_all();
  }
  if (attached) g_vm->DetachCurrentThread();
}

void Start(JNIEnv* env) {
  if (t_inFrames) return Throw(env, kIllegalState, "start called from inside the module's frames");
  std::lock_guard threadLock(g_door.threadMutex);
  std::lock_guard lock(g_door.mutex);
  if (!g_door.module || g_door.closing)
    return Throw(env, kIllegalState, "no module: call create first");
  if (g_door.frameThread != std::thread::id())
    return Throw(env, kIllegalState, "the module's frames are running already");
  if (g_door.ownThread.joinable()) g_door.ownThread.join();  // ended after an earlier stop
  // The thread's turn as the main thread is taken here, before any other thread can take it.
  ++g_door.users;
  try {
    g_door.ownThread = std::thread(OwnMainThread);
  } catch (const std::exception& e) {
    --g_door.users;
    return Throw(env, kIllegalState, e.what());
  }
  g_door.frameThread = g_door.ownThread.get_id();
  g_door.ownThreadId = g_door.frameThread;
}

void Stop() {
  {
    std::unique_lock lock(g_door.mutex);
    if (!g_door.module) return;
    g_door.module->Stop();
    // The module's own thread is waited for, unless this is that thread stopping itself from a
    // callback; the module keeps a stop that comes before its live run begins.
    if (g_door.ownThreadId == std::this_thread::get_id()) return;
    g_door.idle.wait(lock,
                     [] { return !g_door.module || g_door.ownThreadId == std::thread::id(); });
  }
  JoinOwnThread();
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  g_vm = vm;
  return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_create(JNIEnv* env,
                                                                             jclass self,
                                                                             jobject settings) {
  Create(env, self, settings);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_destroy(JNIEnv* env, jclass) {
  Destroy(env);
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_isCreated(JNIEnv*,
                                                                                    jclass) {
  std::lock_guard lock(g_door.mutex);
  return g_door.module && !g_door.closing ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_send(JNIEnv* env, jclass,
                                                                               jstring object,
                                                                               jstring method,
                                                                               jstring text) {
  if (!object || !method) {
    Throw(env, kNullPointer, !object ? "object" : "method");
    return JNI_FALSE;
  }
  std::string o = sp::ToUtf8(env, object), m = sp::ToUtf8(env, method), t = sp::ToUtf8(env, text);
  Use use(Use::AnyThread);
  if (!use) return JNI_FALSE;
  try {
    use->SendMessage(o, m, t);
  } catch (const std::exception& e) {
    Throw(env, kRuntime, e.what());
    return JNI_FALSE;
  }
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_frame(JNIEnv* env, jclass,
                                                                            jdouble seconds) {
  if (!(seconds >= 0) || seconds > 3600)
    return Throw(env, kIllegalArgument, "a frame lasts from 0 to 3600 seconds");
  InFrames(env, "frame", [seconds](Use& use) { use->Frame(seconds); });
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_runLive(JNIEnv* env, jclass,
                                                                              jdouble maxSeconds) {
  if (!(maxSeconds >= 0)) return Throw(env, kIllegalArgument, "maxSeconds must be 0 or more");
  InFrames(env, "runLive", [maxSeconds](Use& use) { use->RunLive(maxSeconds); });
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_start(JNIEnv* env, jclass) {
  Start(env);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_stop(JNIEnv*, jclass) {
  Stop();
}

JNIEXPORT jint JNICALL Java_com_velmora_stickerplay_StickerplayNative_targetFrameRate(JNIEnv* env,
                                                                                      jclass) {
  // The rate belongs to the frames, so it is read in the main thread's turn, like a dump.
  Use use(Use::MainThread);
  if (!use) {
    Throw(env, kIllegalState, use.reason());
    return -1;
  }
  return use->TargetFrameRate();
}

JNIEXPORT jstring JNICALL Java_com_velmora_stickerplay_StickerplayNative_dump(JNIEnv* env, jclass,
                                                                              jstring path) {
  if (!path) {
    Throw(env, kNullPointer, "path");
    return nullptr;
  }
  std::string p = sp::ToUtf8(env, path);
  std::optional<std::string> json;
  // Inspection reads the scenes, so it takes the main thread's turn like a frame; from a
  // callback it runs on the thread that is already inside the frame.
  Use use(Use::MainThread);
  if (!use) {
    Throw(env, kIllegalState, use.reason());
    return nullptr;
  }
  try {
    json = use->Dump(p);
  } catch (const std::exception& e) {
    Throw(env, kRuntime, e.what());
    return nullptr;
  }
  return json ? sp::ToJavaString(env, *json) : nullptr;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_touch(JNIEnv*, jclass,
                                                                            jint phase, jint finger,
                                                                            jfloat x, jfloat y) {
  Use use(Use::AnyThread);
  if (use) use->Touch(phase, finger, x, y);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_swipe(JNIEnv*, jclass,
                                                                            jfloat dx, jfloat dy) {
  Use use(Use::AnyThread);
  if (use) use->Swipe(dx, dy);
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_renderGl(JNIEnv* env,
                                                                                   jclass,
                                                                                   jint width,
                                                                                   jint height) {
  if (t_inFrames) {
    Throw(env, kIllegalState, "renderGl called from inside the module's frames");
    return JNI_FALSE;
  }
  // Drawing reads the scenes: it takes the main thread's turn, like a frame.
  Use use(Use::MainThread);
  if (!use) {
    Throw(env, kIllegalState, use.reason());
    return JNI_FALSE;
  }
  return use->RenderGl(width, height) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_glContextLost(JNIEnv* env,
                                                                                    jclass) {
  Use use(Use::MainThread);
  if (!use) return Throw(env, kIllegalState, use.reason());
  use->GlContextLost();
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setLogListener(
    JNIEnv* env, jclass, jobject listener) {
  jobject global = nullptr;
  jmethodID onLog = nullptr;
  if (listener) {
    jclass cls = env->GetObjectClass(listener);
    onLog = env->GetMethodID(cls, "onLog", "(ZLjava/lang/String;)V");
    env->DeleteLocalRef(cls);
    if (!onLog) return;  // NoSuchMethodError stays pending for the caller
    global = env->NewGlobalRef(listener);
    if (!global) return;
  }
  jobject old = nullptr;
  {
    std::lock_guard lock(g_log.mutex);
    old = g_log.listener;
    g_log.listener = global;
    g_log.onLog = onLog;
  }
  if (old) env->DeleteGlobalRef(old);
}

}  // extern "C"
