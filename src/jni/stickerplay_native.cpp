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
#include <vector>

#include "engine/core/log.h"
#include "jni/jni_java_host.h"
#include "module/java_host_hook.h"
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

// A Java listener the module's callbacks call: a global reference and its methods.
struct Listener {
  std::mutex mutex;
  jobject object = nullptr;
  std::vector<jmethodID> methods;
};
Listener g_camera, g_webViews, g_share;

// Looks the methods up first, so a wrong listener leaves NoSuchMethodError pending and nothing
// set. Returns false then.
bool SetListener(JNIEnv* env, Listener& to, jobject listener,
                 std::initializer_list<std::pair<const char*, const char*>> methods) {
  jobject global = nullptr;
  std::vector<jmethodID> ids;
  if (listener) {
    jclass cls = env->GetObjectClass(listener);
    for (auto& [name, signature] : methods) {
      jmethodID id = env->GetMethodID(cls, name, signature);
      if (!id) {
        env->DeleteLocalRef(cls);
        return false;
      }
      ids.push_back(id);
    }
    env->DeleteLocalRef(cls);
    global = env->NewGlobalRef(listener);
    if (!global) return false;
  }
  jobject old = nullptr;
  {
    std::lock_guard lock(to.mutex);
    old = to.object;
    to.object = global;
    to.methods = std::move(ids);
  }
  if (old) env->DeleteGlobalRef(old);
  return true;
}

// Calls method `index` of the listener on this thread's VM attachment. A Java exception is
// logged and cleared (for `what`), or returned as its text when `exceptionText` is given.
template <class Call>
bool CallListener(Listener& from, size_t index, const char* what, Call&& call,
                  std::string* exceptionText = nullptr) {
  JNIEnv* env = sp::ThreadEnv(g_vm);
  if (!env) return false;
  sp::LocalFrame frame(env, 8);
  if (!frame) return false;
  jobject listener = nullptr;
  jmethodID method = nullptr;
  {
    std::lock_guard lock(from.mutex);
    if (!from.object || index >= from.methods.size()) return false;
    listener = env->NewLocalRef(from.object);
    method = from.methods[index];
  }
  if (!listener) return false;
  call(env, listener, method);
  if (env->ExceptionCheck()) {
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string text = std::string(what) + " threw";
    if (thrown) {
      jclass cls = env->GetObjectClass(thrown);
      jmethodID toString = env->GetMethodID(cls, "toString", "()Ljava/lang/String;");
      if (toString) {
        auto message = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        if (!env->ExceptionCheck() && message) text += ": " + sp::ToUtf8(env, message);
      }
      env->ExceptionClear();
    }
    if (exceptionText) {
      *exceptionText = text;
    } else {
      sp::LogError("StickerplayNative: " + text);
    }
    return false;
  }
  return true;
}

// A direct buffer of at least `needed` bytes, or a Java exception and null.
const uint8_t* DirectBytes(JNIEnv* env, jobject buffer, const char* name, int64_t needed) {
  if (!buffer) {
    Throw(env, kNullPointer, name);
    return nullptr;
  }
  auto* bytes = static_cast<const uint8_t*>(env->GetDirectBufferAddress(buffer));
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (!bytes || capacity < 0) {
    Throw(env, kIllegalArgument, std::string(name) + " is not a direct buffer");
    return nullptr;
  }
  if (capacity < needed) {
    Throw(env, kIllegalArgument,
          std::string(name) + " holds " + std::to_string(capacity) + " bytes, the frame needs " +
              std::to_string(needed));
    return nullptr;
  }
  return bytes;
}

// The array is pinned, not copied: the audio thread neither allocates nor waits for the VM.
template <class Sample, class Array>
jboolean RenderInto(JNIEnv* env, Array out, jint frames, jint channels) {
  if (!out) {
    Throw(env, kNullPointer, "out");
    return JNI_FALSE;
  }
  if (frames < 0 || channels < 1 ||
      int64_t(env->GetArrayLength(out)) < int64_t(frames) * channels) {
    Throw(env, kIllegalArgument, "out holds fewer than frames x channels samples");
    return JNI_FALSE;
  }
  Use use(Use::AnyThread);
  if (!use) return JNI_FALSE;
  auto* samples = static_cast<Sample*>(env->GetPrimitiveArrayCritical(out, nullptr));
  if (!samples) return JNI_FALSE;
  const bool rendered = use->RenderAudio(samples, frames);
  env->ReleasePrimitiveArrayCritical(out, samples, 0);
  return rendered ? JNI_TRUE : JNI_FALSE;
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

// ---- the host's cameras ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setCameraHost(
    JNIEnv* env, jclass, jobjectArray names, jbooleanArray frontFacing, jobject listener) {
  std::vector<stickerplay::CameraDevice> devices;
  if (listener) {
    if (!names || !frontFacing) return Throw(env, kNullPointer, !names ? "names" : "frontFacing");
    const jsize n = env->GetArrayLength(names);
    if (env->GetArrayLength(frontFacing) != n)
      return Throw(env, kIllegalArgument, "names and frontFacing differ in length");
    std::vector<jboolean> front(static_cast<size_t>(n));
    env->GetBooleanArrayRegion(frontFacing, 0, n, front.data());
    for (jsize i = 0; i < n; ++i) {
      auto name = static_cast<jstring>(env->GetObjectArrayElement(names, i));
      if (!name) return Throw(env, kNullPointer, "a camera name");
      devices.push_back({sp::ToUtf8(env, name), front[size_t(i)] == JNI_TRUE});
      env->DeleteLocalRef(name);
    }
  }
  if (!listener) {
    // The running camera's stop still reaches the old listener.
    {
      Use use(Use::MainThread);
      if (!use) return Throw(env, kIllegalState, use.reason());
      use->ClearCameraHost();
    }
    SetListener(env, g_camera, nullptr, {});
    return;
  }
  if (!SetListener(env, g_camera, listener,
                   {{"onPermissionRequest", "()V"},
                    {"onStart", "(Ljava/lang/String;III)V"},
                    {"onStop", "(Ljava/lang/String;)V"}}))
    return;
  Use use(Use::MainThread);
  if (!use) return Throw(env, kIllegalState, use.reason());
  stickerplay::CameraHost host;
  host.requestPermission = [] {
    CallListener(g_camera, 0, "CameraListener.onPermissionRequest",
                 [](JNIEnv* e, jobject l, jmethodID m) { e->CallVoidMethod(l, m); });
  };
  host.start = [](const std::string& device, int width, int height, int fps) {
    CallListener(g_camera, 1, "CameraListener.onStart", [&](JNIEnv* e, jobject l, jmethodID m) {
      if (jstring d = sp::ToJavaString(e, device)) e->CallVoidMethod(l, m, d, width, height, fps);
    });
  };
  host.stop = [](const std::string& device) {
    CallListener(g_camera, 2, "CameraListener.onStop", [&](JNIEnv* e, jobject l, jmethodID m) {
      if (jstring d = sp::ToJavaString(e, device)) e->CallVoidMethod(l, m, d);
    });
  };
  use->SetCameraHost(std::move(devices), std::move(host));
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_answerCameraPermission(
    JNIEnv*, jclass, jboolean granted) {
  Use use(Use::AnyThread);
  if (use) use->AnswerCameraPermission(granted == JNI_TRUE);
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_pushCameraFrameYuv420(
    JNIEnv* env, jclass, jint width, jint height, jobject y, jint yRowStride, jobject u, jobject v,
    jint uvRowStride, jint uvPixelStride, jint rotation, jlong timestampNs) {
  if (width < 1 || height < 1 || yRowStride < 1 || uvRowStride < 1 || uvPixelStride < 1) {
    Throw(env, kIllegalArgument, "sizes and strides must be positive");
    return JNI_FALSE;
  }
  // What the conversion reads: the last row needs only its own width, as Android's planes end.
  const int64_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  const int64_t yNeeded = int64_t(yRowStride) * (height - 1) + width;
  const int64_t uvNeeded = int64_t(uvRowStride) * (ch - 1) + (cw - 1) * uvPixelStride + 1;
  const uint8_t* yBytes = DirectBytes(env, y, "y", yNeeded);
  if (!yBytes) return JNI_FALSE;
  const uint8_t* uBytes = DirectBytes(env, u, "u", uvNeeded);
  if (!uBytes) return JNI_FALSE;
  const uint8_t* vBytes = DirectBytes(env, v, "v", uvNeeded);
  if (!vBytes) return JNI_FALSE;
  Use use(Use::AnyThread);
  if (!use) return JNI_FALSE;
  return use->PushCameraFrameYuv420({width, height, yBytes, uBytes, vBytes, yRowStride, uvRowStride,
                                     uvPixelStride, rotation, timestampNs})
             ? JNI_TRUE
             : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_pushCameraFrameRgba(
    JNIEnv* env, jclass, jint width, jint height, jobject rgba, jint rowStride, jint rotation,
    jlong timestampNs) {
  if (width < 1 || height < 1 || rowStride < 1) {
    Throw(env, kIllegalArgument, "sizes and strides must be positive");
    return JNI_FALSE;
  }
  const uint8_t* bytes =
      DirectBytes(env, rgba, "rgba", int64_t(rowStride) * (height - 1) + int64_t(width) * 4);
  if (!bytes) return JNI_FALSE;
  Use use(Use::AnyThread);
  if (!use) return JNI_FALSE;
  return use->PushCameraFrameRgba(width, height, bytes, rowStride, rotation, timestampNs)
             ? JNI_TRUE
             : JNI_FALSE;
}

// ---- sound out ----

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_attachAudioOutput(
    JNIEnv* env, jclass, jint sampleRate, jint channels) {
  Use use(Use::MainThread);
  if (!use) {
    Throw(env, kIllegalState, use.reason());
    return JNI_FALSE;
  }
  return use->AttachAudioOutput(sampleRate, channels) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_detachAudioOutput(JNIEnv* env,
                                                                                        jclass) {
  Use use(Use::MainThread);
  if (!use) return Throw(env, kIllegalState, use.reason());
  use->DetachAudioOutput();
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_renderAudio___3FII(
    JNIEnv* env, jclass, jfloatArray out, jint frames, jint channels) {
  return RenderInto<float>(env, out, frames, channels);
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_renderAudio___3SII(
    JNIEnv* env, jclass, jshortArray out, jint frames, jint channels) {
  return RenderInto<int16_t>(env, out, frames, channels);
}

// ---- the host's web views ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setWebViewListener(
    JNIEnv* env, jclass, jobject listener) {
  if (!listener) {
    // The open views' destroy calls still reach the old listener.
    {
      Use use(Use::MainThread);
      if (!use) return Throw(env, kIllegalState, use.reason());
      use->ClearWebViewHost();
    }
    SetListener(env, g_webViews, nullptr, {});
    return;
  }
  if (!SetListener(env, g_webViews, listener,
                   {{"onCreate", "(I)V"},
                    {"onLoad", "(ILjava/lang/String;)V"},
                    {"onPlace", "(IIIII)V"},
                    {"onShow", "(I)V"},
                    {"onHide", "(I)V"},
                    {"onDestroy", "(I)V"}}))
    return;
  Use use(Use::MainThread);
  if (!use) return Throw(env, kIllegalState, use.reason());
  auto byId = [](size_t index, const char* what) {
    return [index, what](int view) {
      CallListener(g_webViews, index, what,
                   [&](JNIEnv* e, jobject l, jmethodID m) { e->CallVoidMethod(l, m, view); });
    };
  };
  stickerplay::WebViewHost host;
  host.create = byId(0, "WebViewListener.onCreate");
  host.load = [](int view, const std::string& url) {
    CallListener(g_webViews, 1, "WebViewListener.onLoad", [&](JNIEnv* e, jobject l, jmethodID m) {
      if (jstring u = sp::ToJavaString(e, url)) e->CallVoidMethod(l, m, view, u);
    });
  };
  host.place = [](int view, int x, int y, int w, int h) {
    CallListener(g_webViews, 2, "WebViewListener.onPlace", [&](JNIEnv* e, jobject l, jmethodID m) {
      e->CallVoidMethod(l, m, view, x, y, w, h);
    });
  };
  host.show = byId(3, "WebViewListener.onShow");
  host.hide = byId(4, "WebViewListener.onHide");
  host.destroy = byId(5, "WebViewListener.onDestroy");
  use->SetWebViewHost(std::move(host));
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_webViewPageFinished(
    JNIEnv* env, jclass, jint view, jint statusCode, jstring url) {
  std::string u = sp::ToUtf8(env, url);
  Use use(Use::AnyThread);
  if (use) use->WebViewPageFinished(view, statusCode, u);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_webViewPageFailed(
    JNIEnv* env, jclass, jint view, jint errorCode, jstring message) {
  std::string text = sp::ToUtf8(env, message);
  Use use(Use::AnyThread);
  if (use) use->WebViewPageFailed(view, errorCode, text);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_webViewMessage(JNIEnv* env,
                                                                                     jclass,
                                                                                     jint view,
                                                                                     jstring url) {
  if (!url) return Throw(env, kNullPointer, "url");
  std::string u = sp::ToUtf8(env, url);
  Use use(Use::AnyThread);
  if (use) use->WebViewMessage(view, u);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_webViewClosed(JNIEnv*, jclass,
                                                                                    jint view) {
  Use use(Use::AnyThread);
  if (use) use->WebViewClosed(view);
}

// ---- share ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setShareListener(
    JNIEnv* env, jclass, jobject listener) {
  if (!SetListener(
          env, g_share, listener,
          {{"onShare",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"}}))
    return;
  Use use(Use::MainThread);
  if (!use) return Throw(env, kIllegalState, use.reason());
  if (!listener) return use->SetShareCallback(nullptr);
  use->SetShareCallback([](const stickerplay::ShareRequest& request) {
    bool shared = false;
    std::string failure;
    const bool called = CallListener(
        g_share, 0, "ShareListener.onShare",
        [&](JNIEnv* e, jobject l, jmethodID m) {
          auto optional = [e](const std::optional<std::string>& s) -> jstring {
            return s ? sp::ToJavaString(e, *s) : nullptr;
          };
          jstring path = sp::ToJavaString(e, request.path);
          jstring mime = sp::ToJavaString(e, request.mimeType);
          if (!path || !mime) return;
          shared = e->CallBooleanMethod(l, m, path, mime, optional(request.subject),
                                        optional(request.text)) == JNI_TRUE;
        },
        &failure);
    if (!called) throw std::runtime_error(failure.empty() ? "no share listener" : failure);
    if (!shared) throw std::runtime_error("The host did not share the file");
  });
}

// ---- scripted input ----

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_click(JNIEnv* env, jclass,
                                                                                jstring path) {
  if (!path) {
    Throw(env, kNullPointer, "path");
    return JNI_FALSE;
  }
  std::string p = sp::ToUtf8(env, path);
  // A press runs the button's handlers, which belong to the frames: the main thread's turn.
  Use use(Use::MainThread);
  if (!use) {
    Throw(env, kIllegalState, use.reason());
    return JNI_FALSE;
  }
  return use->Click(p) ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
