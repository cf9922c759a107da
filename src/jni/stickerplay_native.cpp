// The native methods of com.velmora.stickerplay.StickerplayNative: the module's door for Java
// hosts.
//
// One module at a time. `send`, `touch`, `swipe` and `stop` may come from any Java thread; the
// frame calls from one thread at a time (the module's main thread), on which the host's class
// and the log listener are called. Every call passes the module's lifecycle gate, as the C ABI's
// do. No C++ exception crosses into Java: failures are thrown as Java exceptions.
#include <jni.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "jni/jni_host_channel.h"
#include "module/host_channel_hook.h"
#include "module/lifecycle.h"
#include "stickerplay/module.hpp"

namespace {

// Set in JNI_OnLoad, when the library is loaded. Callbacks that arrive without a JNIEnv use it to
// get one for their thread.
JavaVM* g_vm = nullptr;

using stickerplay::Gate;

// The module this door made, if any. Calls find it through the gate, so one that races with
// destroy reaches the whole module or does nothing.
std::atomic<stickerplay::Module*> g_module{nullptr};
// Where both locks are needed, this one is taken before g_ownMutex, as Destroy does through
// JoinOwnThread. Taking them the other way round could deadlock.
std::mutex g_lifeMutex;   // create and destroy, one at a time
std::mutex g_ownMutex;    // guards g_ownThread
std::thread g_ownThread;  // the module's own main thread, when `start` made one

struct LogListener {
  // The listener and its method id change together under this lock, so a log line cannot pair one
  // listener with the method of another class.
  std::mutex mutex;
  jobject listener = nullptr;  // global reference
  jmethodID onLog = nullptr;
};
LogListener g_log;

// Messages may quote the host's own texts, so they are made as Java strings: ThrowNew would take
// them as modified UTF-8, which a character beyond 16 bits breaks.
void Throw(JNIEnv* env, const char* cls, const std::string& message) {
  // The exception that is already pending wins: it is the earlier cause, and the lookups below are
  // not allowed while it is there.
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
  // The VM keeps its own hold on a thrown exception, so it survives the frame that frees the local
  // references on return.
  if (thrown) env->Throw(thrown);
}

constexpr const char* kIllegalState = "java/lang/IllegalStateException";
constexpr const char* kIllegalArgument = "java/lang/IllegalArgumentException";
constexpr const char* kNullPointer = "java/lang/NullPointerException";
constexpr const char* kRuntime = "java/lang/RuntimeException";

// A use of the module from any thread, and one in the main thread's turn: the frames' thread,
// one thread at a time.
Gate::Use AnyThread() {
  // The result must be tested before it is dereferenced, since it is empty when the gate refuses.
  // While it lives it counts as a call in the module, which Destroy waits for, so keep it no
  // longer than the call needs.
  return Gate::Enter(g_module.load());
}
Gate::Use MainThread() {
  return Gate::Enter(g_module.load(), Gate::Turn::Frames);
}

// Why the gate refused `call`.
std::string Refusal(Gate::Refusal refusal, const char* call) {
  switch (refusal) {
    case Gate::Refusal::InCallback:
      return std::string(call) + " refused: called from inside a module callback";
    case Gate::Refusal::FramesElsewhere:
      return std::string(call) + " refused: another thread is running the module's frames";
    // The remaining refusals are all reported as a missing module, which is also what a call gets
    // once Destroy has cleared g_module.
    default:
      return "no module: call create first";
  }
}
std::string Refused(const Gate::Use& use, const char* call) {
  return Refusal(use.refusal(), call);
}

// Runs the module's frames on this thread; refused, with an error line, from inside a callback.
template <class Fn>
void InFrames(JNIEnv* env, const char* what, Fn&& fn) {
  auto use = Gate::EnterFrames(g_module.load(), what);
  if (!use) return Throw(env, kIllegalState, Refused(use, what));
  try {
    // Exceptions from the frames end here, since a C++ exception must not unwind through the Java
    // caller. If a Java exception is pending already, Throw leaves that one in place.
    fn(use);
  } catch (const std::exception& e) {
    Throw(env, kRuntime, e.what());
  } catch (...) {
    Throw(env, kRuntime, "unknown error");
  }
}

// Create, destroy and start are refused inside a callback before they take a lock that a
// destroy waiting for this very callback's frame may hold.
bool RefusedInCallback(JNIEnv* env, const char* call) {
  if (!stickerplay::RefusedInCallback(call)) return false;
  Throw(env, kIllegalState, Refusal(Gate::Refusal::InCallback, call));
  return true;
}

// The module's log callback. It copies the listener to a local reference under the lock and calls
// Java after letting the lock go: a listener that replaces itself from onLog therefore does not
// deadlock, and one replaced meanwhile stays alive until this call returns.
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
  // If the text could not be made, the line is dropped and the exception that this left is cleared
  // below.
  if (line) env->CallVoidMethod(listener, onLog, isError ? JNI_TRUE : JNI_FALSE, line);
  // The log is the only place a failing listener could be reported, so it is only dropped.
  if (env->ExceptionCheck()) env->ExceptionClear();
}

void DeliverError(stickerplay::ErrorCode code, const std::string& text);
void DeliverWake();

// Reads a String field; null stays missing.
bool StringField(JNIEnv* env, jobject obj, jclass cls, const char* name, std::string& out) {
  jfieldID id = env->GetFieldID(cls, name, "Ljava/lang/String;");
  // A missing field leaves NoSuchFieldError pending, which Create passes on to Java. ReadSettings
  // stops at the first such failure.
  if (!id) return false;
  auto value = static_cast<jstring>(env->GetObjectField(obj, id));
  // A null field leaves `out` untouched, so the default of the settings object stays.
  if (value) out = sp::ToUtf8(env, value);
  return true;
}

// Copies the Java settings object field by field. On false, what has been copied so far is
// incomplete and must not be used; usually a Java exception is pending that says why.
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
  // An empty platform text counts as not given and keeps the default, unlike the other texts,
  // which are taken over even when empty.
  if (!platform.empty()) out.platform = platform;
  jfieldID development = env->GetFieldID(cls, "developmentBuild", "Z");
  jfieldID width = env->GetFieldID(cls, "screenWidth", "I");
  jfieldID height = env->GetFieldID(cls, "screenHeight", "I");
  jfieldID seed = env->GetFieldID(cls, "randomSeed", "Ljava/lang/Long;");
  jfieldID textScale = env->GetFieldID(cls, "textScale", "F");
  jfieldID reducedMotion = env->GetFieldID(cls, "reducedMotion", "Z");
  if (!development || !width || !height || !seed || !textScale || !reducedMotion) return false;
  out.developmentBuild = env->GetBooleanField(settings, development) == JNI_TRUE;
  out.screenWidth = env->GetIntField(settings, width);
  out.screenHeight = env->GetIntField(settings, height);
  out.textScale = env->GetFloatField(settings, textScale);
  out.reducedMotion = env->GetBooleanField(settings, reducedMotion) == JNI_TRUE;
  // The seed is a boxed Long so that null can mean that none was given; a primitive long would
  // have no value left for that.
  if (jobject value = env->GetObjectField(settings, seed)) {
    jclass longClass = env->GetObjectClass(value);
    jmethodID longValue = env->GetMethodID(longClass, "longValue", "()J");
    if (!longValue) return false;
    // The cast keeps the bits: a Java seed of -1 arrives as 18446744073709551615, and two
    // different longs stay two different seeds.
    out.randomSeed = static_cast<uint64_t>(env->CallLongMethod(value, longValue));
    if (env->ExceptionCheck()) return false;
  }
  return true;
}

// The loader of the class whose native method was called: the application's, which also holds
// the host's CustomUnityPlayer.
jobject ClassLoaderOf(JNIEnv* env, jclass cls) {
  // The class of a class object is java.lang.Class itself, so getClassLoader can be looked up
  // without a FindClass.
  jclass classClass = env->GetObjectClass(cls);
  jmethodID getClassLoader =
      env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
  if (!getClassLoader) return nullptr;
  // A null loader without an exception is a valid answer, the one Java gives for bootstrap
  // classes. The channel then falls back on FindClass.
  jobject loader = env->CallObjectMethod(cls, getClassLoader);
  if (env->ExceptionCheck()) return nullptr;
  return loader;
}

// Makes the module and publishes it. The settings and the class loader are read before g_lifeMutex
// is taken, so a bad settings object costs nothing and changes nothing. On failure a Java
// exception is pending and g_module is as it was.
void Create(JNIEnv* env, jclass self, jobject settingsObject) {
  if (!settingsObject) return Throw(env, kNullPointer, "settings");
  if (RefusedInCallback(env, "create")) return;
  sp::LocalFrame frame(env, 16);
  if (!frame) return;
  stickerplay::Settings settings;
  if (!ReadSettings(env, settingsObject, settings)) {
    // A pending exception, such as NoSuchFieldError, names the field at fault, so the general
    // message is used only when there is none.
    if (!env->ExceptionCheck()) Throw(env, kIllegalArgument, "unreadable settings");
    return;
  }
  jobject loader = ClassLoaderOf(env, self);
  if (env->ExceptionCheck()) return;

  std::lock_guard life(g_lifeMutex);
  // Tested under g_lifeMutex, so two threads that call create together cannot both get past it.
  if (g_module) return Throw(env, kIllegalState, "a module exists already: destroy it first");
  try {
    // The channel comes first: if its Java lookups fail, no module has been made yet. Both objects
    // are held by unique_ptr, so an exception at a later step frees them.
    auto channel = std::make_unique<sp::JniHostChannel>(g_vm, env, loader);
    auto module = std::make_unique<stickerplay::Module>(settings, DeliverLog);
    stickerplay::UseHostChannel(*module, std::move(channel));
    module->SetErrorCallback(DeliverError);
    module->SetWakeCallback(DeliverWake);
    // Published last. Other threads find the module through g_module, so its channel and callbacks
    // have to be in place before this store.
    g_module = module.release();
  } catch (const std::exception& e) {
    Throw(env, kIllegalArgument, e.what());
  }
}

// Waits for the module's own thread to end, unless this is that thread.
void JoinOwnThread() {
  std::lock_guard own(g_ownMutex);
  // A thread that joins itself would get a std::system_error, hence the id test. A thread that was
  // not started or is already joined is not joinable, so repeated calls do nothing.
  if (g_ownThread.joinable() && g_ownThread.get_id() != std::this_thread::get_id())
    g_ownThread.join();
}

// Takes the module down in a fixed order: close the gate, clear g_module, join the module's own
// thread, delete. Closing first ends the live run, without which the join would not return.
// Joining before the delete keeps that thread from outliving the module it runs. Without a module
// this does nothing.
void Destroy(JNIEnv* env) {
  if (RefusedInCallback(env, "destroy")) return;
  std::lock_guard life(g_lifeMutex);
  stickerplay::Module* module = g_module;
  if (!module) return;
  // Stops the live run, waits for the frame under way and for every call that reached the
  // module.
  if (Gate::Close(module, "destroy") == Gate::Closed::Refused) return;
  g_module = nullptr;
  JoinOwnThread();
  // The teardown still logs; a log listener that calls back in finds no module.
  delete module;
}

// Body of the thread that Start makes. It first blocks on the future until Start has settled
// whether this thread gets the frames' turn, then attaches to the VM, runs the live loop, gives
// the turn back and detaches.
void OwnMainThread(std::future<Gate::Use> handed) {
  Gate::Use use = handed.get();  // the frames' turn, taken for this thread by Start
  // Start was refused the turn: the thread ends at once, and Start is waiting to join it.
  if (!use) return;
  JNIEnv* env = nullptr;
  JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("stickerplay-main"), nullptr};
#ifdef __ANDROID__
  // Attached as an ordinary thread and not as a daemon, unlike ThreadEnv's attachments. ThreadEnv
  // then finds it attached and records no detach of its own, so the detach at the end of this
  // function is the only one.
  bool attached = g_vm->AttachCurrentThread(&env, &args) == JNI_OK;
#else
  bool attached = g_vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) == JNI_OK;
#endif
  if (!attached) sp::LogError("StickerplayNative: the module's thread cannot attach to the VM");
  if (attached) {
    try {
      // An exception that left a thread's function would end the whole process through
      // std::terminate, so it stops here.
      use->RunLive(0);
    } catch (...) {
    }
  }
  // Assigning an empty use gives the turn back here, once the live run is over, and not only when
  // the function returns.
  use = Gate::Use();
  if (attached) g_vm->DetachCurrentThread();
}

// Makes the module's own main thread. The thread has to exist before the turn is taken, because
// the turn is booked in that thread's id; the promise then hands it over. Holding g_ownMutex
// throughout keeps a second start, and a join by stop or destroy, out until g_ownThread is
// settled.
void Start(JNIEnv* env) {
  if (RefusedInCallback(env, "start")) return;
  std::lock_guard own(g_ownMutex);
  std::promise<Gate::Use> handed;
  std::thread thread;
  try {
    // If the system refuses a new thread, nothing has been taken yet, so reporting the failure is
    // enough.
    thread = std::thread(OwnMainThread, handed.get_future());
  } catch (const std::exception& e) {
    return Throw(env, kIllegalState, e.what());
  }
  // The thread's turn as the main thread is taken here, before any other thread can take it.
  Gate::Use turn = Gate::Enter(g_module.load(), Gate::Turn::Frames, thread.get_id());
  // The outcome and its text are read before the move below, which gives `turn` away.
  const bool taken = static_cast<bool>(turn);
  const std::string refused = Refused(turn, "start");
  // Sent in the refused case as well: the new thread waits for it, and the join below would hang
  // without it.
  handed.set_value(std::move(turn));
  if (!taken) {
    // A std::thread destroyed while still joinable ends the process, so the refused thread is
    // joined before it goes out of scope.
    thread.join();
    return Throw(env, kIllegalState, refused);
  }
  // A finished thread stays joinable until it is joined, and assigning over a joinable std::thread
  // ends the process. The wait is short: the turn was granted, so the earlier thread has already
  // given its own back.
  if (g_ownThread.joinable()) g_ownThread.join();  // ended after an earlier stop
  g_ownThread = std::move(thread);
}

// Ends the live run, whichever thread runs it. The use lives only as long as the `if` statement,
// so none is held while the own thread is joined. Without a module the first step does nothing.
void Stop() {
  // The module keeps a stop that comes before its live run begins.
  if (auto use = AnyThread()) use->Stop();
  // The module's own thread is waited for, except from a callback, which that thread may be
  // running or waiting for.
  if (!stickerplay::InCallback()) JoinOwnThread();
}

// A Java listener the module's callbacks call: a global reference and its methods.
struct Listener {
  // Guards the two fields below. It is not held while the listener's methods run, so a listener
  // may replace itself from within a call.
  std::mutex mutex;
  jobject object = nullptr;
  // In the order in which the methods were given to SetListener. The callbacks name them by
  // position, so a change in one list needs the same change in the other.
  std::vector<jmethodID> methods;
};
// These belong to the process and not to a module: Destroy leaves them set. Create connects
// g_error and g_wake to each new module, so their listeners can be set before there is one. The
// setters of the others also have to reach a live module.
Listener g_camera, g_webViews, g_share, g_settings, g_error, g_accessibility, g_http, g_wake;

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
      // The lookup runs on the listener's own class, so an anonymous class or a lambda works as
      // well as a named one.
      if (!id) {
        env->DeleteLocalRef(cls);
        return false;
      }
      ids.push_back(id);
    }
    env->DeleteLocalRef(cls);
    // The local reference dies when the native call returns, while callbacks come later and from
    // other threads, so a global one is kept.
    global = env->NewGlobalRef(listener);
    // Out of memory: the old listener is still in place, since nothing has been swapped yet.
    if (!global) return false;
  }
  jobject old = nullptr;
  {
    std::lock_guard lock(to.mutex);
    old = to.object;
    to.object = global;
    to.methods = std::move(ids);
  }
  // Released outside the lock. A call under way has its own local reference, so the old listener
  // is not collected while its method runs.
  if (old) env->DeleteGlobalRef(old);
  return true;
}

// Calls method `index` of the listener on this thread's VM attachment. A Java exception is
// logged and cleared (for `what`), or returned as its text when `exceptionText` is given.
template <class Call>
bool CallListener(Listener& from, size_t index, const char* what, Call&& call,
                  std::string* exceptionText = nullptr) {
  // Gets the listener and method as one pair under the lock, then runs `call` without the lock.
  // The result is true only when the call was made and left no exception pending. The lambda runs
  // before this function returns, so it may capture the caller's arguments by reference.
  JNIEnv* env = sp::ThreadEnv(g_vm);
  if (!env) return false;
  sp::LocalFrame frame(env, 8);
  if (!frame) return false;
  jobject listener = nullptr;
  jmethodID method = nullptr;
  {
    std::lock_guard lock(from.mutex);
    // No listener gives false without any text, which lets a caller that passed `exceptionText`
    // tell this case from a listener that threw.
    if (!from.object || index >= from.methods.size()) return false;
    listener = env->NewLocalRef(from.object);
    method = from.methods[index];
  }
  if (!listener) return false;
  // A lambda that returns early because a Java string or array could not be made leaves that
  // exception pending; it is handled below like one thrown by the listener.
  call(env, listener, method);
  if (env->ExceptionCheck()) {
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before toString is looked up and called, as JNI allows neither while an exception is
    // pending.
    env->ExceptionClear();
    std::string text = std::string(what) + " threw";
    if (thrown) {
      jclass cls = env->GetObjectClass(thrown);
      jmethodID toString = env->GetMethodID(cls, "toString", "()Ljava/lang/String;");
      if (toString) {
        auto message = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        if (!env->ExceptionCheck() && message) text += ": " + sp::ToUtf8(env, message);
      }
      // If toString throws as well, that exception is dropped and the text stays at "... threw",
      // without a message.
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
  // For a buffer that is not direct, JNI answers a null address and a capacity of -1. Both are
  // tested before the size, so the caller reads the right reason.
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
  // The pointer leads into the Java buffer's own memory, without a copy, and is good only as long
  // as that buffer is alive. A native method's arguments are kept alive until it returns.
  return bytes;
}

// Position 0 is the only method that setWakeListener registers. With no listener set, the wake is
// dropped.
void DeliverWake() {
  CallListener(g_wake, 0, "WakeListener.run",
               [](JNIEnv* e, jobject l, jmethodID m) { e->CallVoidMethod(l, m); });
}

void DeliverError(stickerplay::ErrorCode code, const std::string& text) {
  CallListener(g_error, 0, "ErrorListener.onError", [&](JNIEnv* e, jobject l, jmethodID m) {
    // If the text cannot be made, the listener is not called, and CallListener logs the exception
    // this left.
    if (jstring t = sp::ToJavaString(e, text)) e->CallVoidMethod(l, m, static_cast<jint>(code), t);
  });
}

// Header names and values as two String arrays of one length; false with an exception pending.
bool ToJavaHeaders(JNIEnv* env, const stickerplay::HttpHeaders& headers, jobjectArray& names,
                   jobjectArray& values) {
  jclass string = env->FindClass("java/lang/String");
  if (!string) return false;
  const auto n = static_cast<jsize>(headers.size());
  names = env->NewObjectArray(n, string, nullptr);
  // Made only if the first array was, because no further JNI allocation is allowed once an
  // exception is pending. The single test below therefore covers both arrays.
  values = names ? env->NewObjectArray(n, string, nullptr) : nullptr;
  if (!values) return false;
  for (jsize i = 0; i < n; ++i) {
    jstring name = sp::ToJavaString(env, headers[size_t(i)].first);
    jstring value = name ? sp::ToJavaString(env, headers[size_t(i)].second) : nullptr;
    if (!value) return false;
    env->SetObjectArrayElement(names, i, name);
    env->SetObjectArrayElement(values, i, value);
    // Freed in each round: the frame of CallListener asks for only 8 local references, and two
    // more for each header would soon pass that.
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(value);
  }
  return true;
}

// The pairs of two String arrays; a null name ends nothing, it is skipped. False, with an
// exception thrown, for arrays of two lengths.
bool FromJavaHeaders(JNIEnv* env, jobjectArray names, jobjectArray values,
                     stickerplay::HttpHeaders& headers) {
  // Both arrays null means a response without headers. Only one of them null is an error, like two
  // different lengths.
  if (!names && !values) return true;
  if (!names || !values || env->GetArrayLength(names) != env->GetArrayLength(values)) {
    Throw(env, kIllegalArgument, "headerNames and headerValues differ in length");
    return false;
  }
  for (jsize i = 0; i < env->GetArrayLength(names); ++i) {
    auto name = static_cast<jstring>(env->GetObjectArrayElement(names, i));
    auto value = static_cast<jstring>(env->GetObjectArrayElement(values, i));
    // A null value becomes empty text through ToUtf8, so the header itself is kept. Pairs keep
    // their order, and repeated names stay separate entries.
    if (name) headers.emplace_back(sp::ToUtf8(env, name), sp::ToUtf8(env, value));
    if (name) env->DeleteLocalRef(name);
    if (value) env->DeleteLocalRef(value);
  }
  return true;
}

// The array is pinned, not copied: the audio thread neither allocates nor waits for the VM. What
// is written is frames x the attached channel count, whatever the caller says; the mixer checks
// it again against the array's length under its render, so a format changed meanwhile writes
// nothing.
template <class Sample, class Array>
jboolean RenderInto(JNIEnv* env, Array out, jint frames, jint channels) {
  if (!out) {
    Throw(env, kNullPointer, "out");
    return JNI_FALSE;
  }
  if (frames < 0 || channels < 1) {
    Throw(env, kIllegalArgument, "frames must be 0 or more and channels 1 or more");
    return JNI_FALSE;
  }
  auto use = AnyThread();
  // No module is not an error for an audio thread: it gets false without an exception, also while
  // the module is being destroyed.
  if (!use) return JNI_FALSE;
  const int attached = use->AudioOutputChannels();
  // Zero channels: no output is attached, so there is nothing to render and the array stays as it
  // was.
  if (attached == 0) return JNI_FALSE;
  const jsize length = env->GetArrayLength(out);
  // The larger of the two counts is required. With stereo attached, 480 frames need 960 samples
  // even if the caller says 1 channel; a caller who says 4 must bring 1920. The 64-bit product
  // cannot overflow.
  const int64_t needed = int64_t(frames) * std::max(attached, int(channels));
  if (int64_t(length) < needed) {
    Throw(env, kIllegalArgument,
          "out holds fewer than frames x channels samples: " + std::to_string(length) + " for " +
              std::to_string(frames) + " frames of " + std::to_string(attached) +
              " attached channels");
    return JNI_FALSE;
  }
  // Between this call and the release no other JNI call may be made and the thread must not block,
  // as the VM may hold up garbage collection. The length is therefore read beforehand.
  auto* samples = static_cast<Sample*>(env->GetPrimitiveArrayCritical(out, nullptr));
  if (!samples) return JNI_FALSE;
  const bool rendered = use->RenderAudio(samples, frames, size_t(length));
  // Mode 0 copies the samples back if the VM handed out a copy. JNI_ABORT releases without copying
  // back, so after a failed render such a copy is thrown away.
  env->ReleasePrimitiveArrayCritical(out, samples, rendered ? 0 : JNI_ABORT);
  return rendered ? JNI_TRUE : JNI_FALSE;
}

// A surface setting, in the main thread's turn: the layout it changes belongs to the frames.
template <class Fn>
jboolean SurfaceSetting(JNIEnv* env, const char* call, Fn&& set) {
  // There are two ways to fail: a refused turn throws IllegalStateException, while a value the
  // module turns down gives plain false.
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, call));
    return JNI_FALSE;
  }
  return set(*use) ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  // The VM calls this on loading the library, before its native methods can be used. The returned
  // version is the JNI level the library asks for.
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
  // The use ends within this statement, so the answer is a snapshot: another thread may create or
  // destroy a module before Java looks at it.
  return AnyThread() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_send(JNIEnv* env, jclass,
                                                                               jstring object,
                                                                               jstring method,
                                                                               jstring text) {
  if (!object || !method) {
    Throw(env, kNullPointer, !object ? "object" : "method");
    return JNI_FALSE;
  }
  // The strings are copied before the gate is entered, so the module is not held during the
  // conversion. A null text is allowed and is sent as empty text.
  std::string o = sp::ToUtf8(env, object), m = sp::ToUtf8(env, method), t = sp::ToUtf8(env, text);
  auto use = AnyThread();
  // A message sent while there is no module is reported by false, not by an exception.
  if (!use) return JNI_FALSE;
  try {
    return use->SendMessage(o, m, t) ? JNI_TRUE : JNI_FALSE;
  } catch (const std::exception& e) {
    Throw(env, kRuntime, e.what());
    return JNI_FALSE;
  }
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_frame(JNIEnv* env, jclass,
                                                                            jdouble seconds) {
  // The negated test catches NaN, for which every comparison is false, along with negative values.
  // Infinity fails the upper limit.
  if (!(seconds >= 0) || seconds > 3600)
    return Throw(env, kIllegalArgument, "a frame lasts from 0 to 3600 seconds");
  InFrames(env, "frame", [seconds](Gate::Use& use) { use->Frame(seconds); });
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_runLive(JNIEnv* env, jclass,
                                                                              jdouble maxSeconds) {
  // NaN and negative values are refused; zero and infinity go through to the module.
  if (!(maxSeconds >= 0)) return Throw(env, kIllegalArgument, "maxSeconds must be 0 or more");
  InFrames(env, "runLive", [maxSeconds](Gate::Use& use) { use->RunLive(maxSeconds); });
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
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "targetFrameRate"));
    // Java does not see this value: with an exception pending, the return value of a native method
    // is ignored. The same holds for the other values returned after a Throw.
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
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "dump"));
    return nullptr;
  }
  try {
    json = use->Dump(p);
  } catch (const std::exception& e) {
    Throw(env, kRuntime, e.what());
    return nullptr;
  }
  // No dump for this path gives Java null without an exception, which sets it apart from a dump
  // that failed.
  return json ? sp::ToJavaString(env, *json) : nullptr;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_touch(JNIEnv*, jclass,
                                                                            jint phase, jint finger,
                                                                            jfloat x, jfloat y) {
  // Needs no turn, so a user interface thread can report touches while another thread runs the
  // frames. Without a module the touch is dropped silently.
  auto use = AnyThread();
  if (use) use->Touch(phase, finger, x, y);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_touchAt(
    JNIEnv*, jclass, jint phase, jint finger, jfloat x, jfloat y, jlong eventTimeNanos) {
  // As `touch`, but it also passes on when the event happened, in nanoseconds.
  auto use = AnyThread();
  if (use) use->Touch(phase, finger, x, y, eventTimeNanos);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_swipe(JNIEnv*, jclass,
                                                                            jfloat dx, jfloat dy) {
  auto use = AnyThread();
  if (use) use->Swipe(dx, dy);
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_renderGl(JNIEnv* env,
                                                                                   jclass,
                                                                                   jint width,
                                                                                   jint height) {
  // Drawing reads the scenes: it takes the main thread's turn, like a frame, and is not for a
  // callback inside one.
  auto use = Gate::EnterFrames(g_module.load(), "renderGl");
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "renderGl"));
    return JNI_FALSE;
  }
  return use->RenderGl(width, height) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_glContextLost(JNIEnv* env,
                                                                                    jclass) {
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "glContextLost"));
  use->GlContextLost();
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setLogListener(
    JNIEnv* env, jclass, jobject listener) {
  // Does the same for g_log as SetListener does for the others. It does not touch the module, so a
  // listener set before create also hears what is logged while the module is being made.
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
    // Both fields change in one step, and the old reference is released only after the lock is let
    // go.
    old = g_log.listener;
    g_log.listener = global;
    g_log.onLog = onLog;
  }
  if (old) env->DeleteGlobalRef(old);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setWakeListener(
    JNIEnv* env, jclass, jobject listener) {
  // The result can be ignored: on failure an exception is pending for the caller, the old listener
  // is still set, and there is nothing to undo.
  SetListener(env, g_wake, listener, {{"run", "()V"}});
}

JNIEXPORT jdouble JNICALL
Java_com_velmora_stickerplay_StickerplayNative_nextFrameSeconds(JNIEnv* env, jclass) {
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "nextFrameSeconds"));
    return stickerplay::Module::kNoFrameNeeded;
  }
  return use->NextFrameSeconds();
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setErrorListener(
    JNIEnv* env, jclass, jobject listener) {
  SetListener(env, g_error, listener, {{"onError", "(ILjava/lang/String;)V"}});
}

// ---- the host's network ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setHttpTransport(
    JNIEnv* env, jclass, jobject transport) {
  // Removing the transport only tells the module to stop using it. g_http keeps its listener,
  // unlike the camera and web view listeners, which are cleared as well.
  if (!transport) {
    {
      auto use = MainThread();
      if (!use) return Throw(env, kIllegalState, Refused(use, "setHttpTransport"));
      use->ClearHttpTransport();
    }
    // Requests under way still reach the old transport's cancel.
    return;
  }
  // Set before the module learns of the transport, so that its first request already finds a
  // listener. The order of the two entries gives the positions 0 and 1 used below.
  if (!SetListener(env, g_http, transport,
                   {{"start",
                     "(JLjava/lang/String;Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/"
                     "String;[BII)V"},
                    {"cancel", "(J)V"}}))
    return;
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setHttpTransport"));
  stickerplay::HttpTransport t;
  // The lambdas hold no Java reference. They look in g_http at each call, so a transport set later
  // also gets the cancels of requests started before it.
  t.start = [](const stickerplay::HttpRequest& r) {
    CallListener(g_http, 0, "HttpTransport.start", [&](JNIEnv* e, jobject l, jmethodID m) {
      jstring method = sp::ToJavaString(e, r.method);
      // Each step runs only if the one before worked, since JNI must not be asked for more with an
      // exception pending. On any failure the listener is not called, and CallListener logs the
      // cause.
      jstring url = method ? sp::ToJavaString(e, r.url) : nullptr;
      jobjectArray names = nullptr, values = nullptr;
      if (!url || !ToJavaHeaders(e, r.headers, names, values)) return;
      // The body is copied into a Java array, so the listener may keep it after the call, when `r`
      // may be gone. A request without a body gets an empty array, not null.
      jbyteArray body = e->NewByteArray(static_cast<jsize>(r.body.size()));
      if (!body) return;
      e->SetByteArrayRegion(body, 0, static_cast<jsize>(r.body.size()),
                            reinterpret_cast<const jbyte*>(r.body.data()));
      // Java has no unsigned long, so a large id may look negative there. The casts back in
      // httpResponse and its companions restore the same 64 bits, so the host only has to return
      // it unchanged.
      e->CallVoidMethod(l, m, static_cast<jlong>(r.id), method, url, names, values, body,
                        static_cast<jint>(r.connectTimeoutMs), static_cast<jint>(r.timeoutMs));
    });
  };
  t.cancel = [](uint64_t id) {
    CallListener(g_http, 1, "HttpTransport.cancel", [&](JNIEnv* e, jobject l, jmethodID m) {
      e->CallVoidMethod(l, m, static_cast<jlong>(id));
    });
  };
  use->SetHttpTransport(std::move(t));
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_httpResponse(
    JNIEnv* env, jclass, jlong id, jint status, jobjectArray names, jobjectArray values) {
  stickerplay::HttpHeaders headers;
  // The arrays are checked and copied before the gate is entered; on a mismatch the exception is
  // pending and the module hears nothing.
  if (!FromJavaHeaders(env, names, values, headers)) return;
  auto use = AnyThread();
  if (use) use->HttpResponse(static_cast<uint64_t>(id), status, headers);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_httpBody(
    JNIEnv* env, jclass, jlong id, jbyteArray data, jint offset, jint length) {
  if (!data) return Throw(env, kNullPointer, "data");
  // Added in 64 bits: an offset of 2147483647 with a length of 1 would overflow a jint and could
  // pass the test.
  if (offset < 0 || length < 0 || int64_t(offset) + length > env->GetArrayLength(data))
    return Throw(env, kIllegalArgument, "offset and length reach past the array");
  // Only the given range is copied. The host can reuse its read buffer for the next part as soon
  // as this returns.
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  env->GetByteArrayRegion(data, offset, length, reinterpret_cast<jbyte*>(bytes.data()));
  auto use = AnyThread();
  if (use) use->HttpBody(static_cast<uint64_t>(id), bytes.data(), bytes.size());
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_httpFinished(JNIEnv*, jclass,
                                                                                   jlong id) {
  // Comes from whatever thread the host's network uses. An answer that arrives after destroy is
  // dropped without an error.
  auto use = AnyThread();
  if (use) use->HttpFinished(static_cast<uint64_t>(id));
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_httpFailed(JNIEnv* env,
                                                                                 jclass, jlong id,
                                                                                 jint errorCode,
                                                                                 jstring message) {
  // A null message becomes empty text. Of the error codes, only SP_ERROR_TLS is kept apart; the
  // others all reach the module as a network error.
  std::string text = sp::ToUtf8(env, message);
  auto use = AnyThread();
  if (use)
    use->HttpFailed(
        static_cast<uint64_t>(id),
        errorCode == SP_ERROR_TLS ? stickerplay::ErrorCode::Tls : stickerplay::ErrorCode::Network,
        text);
}

// ---- the host's cameras ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setCameraHost(
    JNIEnv* env, jclass, jobjectArray names, jbooleanArray frontFacing, jobject listener) {
  std::vector<stickerplay::CameraDevice> devices;
  // With a listener, the device list is checked in full before anything is changed, so a bad
  // argument leaves the earlier camera host in place. With a null listener the two arrays are not
  // looked at.
  if (listener) {
    if (!names || !frontFacing) return Throw(env, kNullPointer, !names ? "names" : "frontFacing");
    const jsize n = env->GetArrayLength(names);
    if (env->GetArrayLength(frontFacing) != n)
      return Throw(env, kIllegalArgument, "names and frontFacing differ in length");
    // jboolean is a byte type, so this is an ordinary vector with a data() pointer that JNI can
    // fill, which std::vector<bool> would not offer.
    std::vector<jboolean> front(static_cast<size_t>(n));
    env->GetBooleanArrayRegion(frontFacing, 0, n, front.data());
    for (jsize i = 0; i < n; ++i) {
      auto name = static_cast<jstring>(env->GetObjectArrayElement(names, i));
      if (!name) return Throw(env, kNullPointer, "a camera name");
      devices.push_back({sp::ToUtf8(env, name), front[size_t(i)] == JNI_TRUE});
      // Freed in each round, so the number of local references does not grow with the number of
      // cameras.
      env->DeleteLocalRef(name);
    }
  }
  if (!listener) {
    // The running camera's stop still reaches the old listener.
    {
      auto use = MainThread();
      if (!use) return Throw(env, kIllegalState, Refused(use, "setCameraHost"));
      use->ClearCameraHost();
    }
    // No methods are looked up for a null listener, so the list may be empty.
    SetListener(env, g_camera, nullptr, {});
    return;
  }
  // The positions 0, 1 and 2 in the callbacks below follow this order.
  if (!SetListener(env, g_camera, listener,
                   {{"onPermissionRequest", "()V"},
                    {"onStart", "(Ljava/lang/String;III)V"},
                    {"onStop", "(Ljava/lang/String;)V"}}))
    return;
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setCameraHost"));
  stickerplay::CameraHost host;
  // The callbacks find the listener through g_camera when they run and not when they are made, so
  // they capture nothing that could go stale.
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
  // The answer to onPermissionRequest. It needs no turn, because a permission dialog may answer on
  // any thread and long after the request.
  auto use = AnyThread();
  if (use) use->AnswerCameraPermission(granted == JNI_TRUE);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setCameraMirrored(
    JNIEnv*, jclass, jboolean mirrored) {
  auto use = AnyThread();
  if (use) use->SetCameraMirrored(mirrored == JNI_TRUE);
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_pushCameraFrameYuv420(
    JNIEnv* env, jclass, jint width, jint height, jobject y, jint yRowStride, jobject u, jobject v,
    jint uvRowStride, jint uvPixelStride, jint rotation, jlong timestampNs) {
  // Checked first because the sizes below are computed from these values: a zero height would make
  // a row count negative, and the buffers would pass as large enough.
  if (width < 1 || height < 1 || yRowStride < 1 || uvRowStride < 1 || uvPixelStride < 1) {
    Throw(env, kIllegalArgument, "sizes and strides must be positive");
    return JNI_FALSE;
  }
  // What the conversion reads: the last row needs only its own width, as Android's planes end.
  const int64_t cw = (width + 1) / 2, ch = (height + 1) / 2;
  // For 640 x 480 with a row stride of 704 this asks for 704 * 479 + 640 = 337856 bytes, not the
  // 337920 of full rows.
  const int64_t yNeeded = int64_t(yRowStride) * (height - 1) + width;
  // Chroma has half the size, rounded up, so a width of 641 has 321 samples. For 640 x 480 with
  // row stride 640 and pixel stride 2 it is 640 * 239 + 319 * 2 + 1 = 153599 bytes, one less than
  // full rows, which is how interleaved planes often end.
  const int64_t uvNeeded = int64_t(uvRowStride) * (ch - 1) + (cw - 1) * uvPixelStride + 1;
  // The planes are checked one at a time, each followed by a return, because after a failure an
  // exception is pending and the next JNI call would not be allowed.
  const uint8_t* yBytes = DirectBytes(env, y, "y", yNeeded);
  if (!yBytes) return JNI_FALSE;
  const uint8_t* uBytes = DirectBytes(env, u, "u", uvNeeded);
  if (!uBytes) return JNI_FALSE;
  const uint8_t* vBytes = DirectBytes(env, v, "v", uvNeeded);
  if (!vBytes) return JNI_FALSE;
  // The gate is entered only after the checks, so a malformed frame throws even when there is no
  // module, while a good one then just gets false.
  auto use = AnyThread();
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
  // Four bytes a pixel, and the last row needs no padding: 100 x 50 with a row stride of 512 takes
  // 512 * 49 + 400 = 25488 bytes. Computed in 64 bits, so large strides do not overflow.
  const uint8_t* bytes =
      DirectBytes(env, rgba, "rgba", int64_t(rowStride) * (height - 1) + int64_t(width) * 4);
  if (!bytes) return JNI_FALSE;
  auto use = AnyThread();
  if (!use) return JNI_FALSE;
  return use->PushCameraFrameRgba(width, height, bytes, rowStride, rotation, timestampNs)
             ? JNI_TRUE
             : JNI_FALSE;
}

// ---- sound out ----

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_attachAudioOutput(
    JNIEnv* env, jclass, jint sampleRate, jint channels) {
  // Attaching and detaching take the frames' turn, while renderAudio may run on an audio thread at
  // the same time. That is why RenderInto asks for the channel count afresh on each call.
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "attachAudioOutput"));
    return JNI_FALSE;
  }
  return use->AttachAudioOutput(sampleRate, channels) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_detachAudioOutput(JNIEnv* env,
                                                                                        jclass) {
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "detachAudioOutput"));
  use->DetachAudioOutput();
}

// renderAudio is overloaded in Java, so JNI adds the argument types to the name: after the double
// underscore, "_3" stands for "[", which makes this the ([FII) form, with float samples.
JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_renderAudio___3FII(
    JNIEnv* env, jclass, jfloatArray out, jint frames, jint channels) {
  return RenderInto<float>(env, out, frames, channels);
}

// The ([SII) form, with 16-bit samples. The name has to match the Java signature exactly, or the
// VM does not find the method.
JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_renderAudio___3SII(
    JNIEnv* env, jclass, jshortArray out, jint frames, jint channels) {
  return RenderInto<int16_t>(env, out, frames, channels);
}

// ---- the host's web views ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setWebViewListener(
    JNIEnv* env, jclass, jobject listener) {
  // Removal goes the other way round from setting: the module lets go of its web views first, and
  // only then is the listener cleared.
  if (!listener) {
    // The open views' destroy calls still reach the old listener.
    {
      auto use = MainThread();
      if (!use) return Throw(env, kIllegalState, Refused(use, "setWebViewListener"));
      use->ClearWebViewHost();
    }
    SetListener(env, g_webViews, nullptr, {});
    return;
  }
  // The positions 0 to 5 used below follow this order.
  if (!SetListener(env, g_webViews, listener,
                   {{"onCreate", "(I)V"},
                    {"onLoad", "(ILjava/lang/String;)V"},
                    {"onPlace", "(IIIII)V"},
                    {"onShow", "(I)V"},
                    {"onHide", "(I)V"},
                    {"onDestroy", "(I)V"}}))
    return;
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setWebViewListener"));
  // Makes the callbacks whose only argument is the view's number. `index` and `what` are captured
  // by value, since the lambda outlives this call; `what` points to a string literal, which lasts
  // as long as the program.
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
  // A null url is passed on as empty text here, whereas webViewMessage refuses it, as there the
  // url is the message.
  std::string u = sp::ToUtf8(env, url);
  auto use = AnyThread();
  if (use) use->WebViewPageFinished(view, statusCode, u);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_webViewPageFailed(
    JNIEnv* env, jclass, jint view, jint errorCode, jstring message) {
  std::string text = sp::ToUtf8(env, message);
  auto use = AnyThread();
  if (use) use->WebViewPageFailed(view, errorCode, text);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_webViewMessage(JNIEnv* env,
                                                                                     jclass,
                                                                                     jint view,
                                                                                     jstring url) {
  if (!url) return Throw(env, kNullPointer, "url");
  std::string u = sp::ToUtf8(env, url);
  auto use = AnyThread();
  if (use) use->WebViewMessage(view, u);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_webViewClosed(JNIEnv*, jclass,
                                                                                    jint view) {
  // A view closed from the host's side is reported by its number. Without a module the report is
  // dropped.
  auto use = AnyThread();
  if (use) use->WebViewClosed(view);
}

// ---- share ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setAppSettingsListener(
    JNIEnv* env, jclass, jobject listener) {
  // The listener changes before the turn is asked for. If the module then refuses, Java gets
  // IllegalStateException although g_settings already holds the new value, so the host should call
  // again once it has a module and its turn.
  if (!SetListener(env, g_settings, listener, {{"onOpenAppSettings", "()V"}})) return;
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setAppSettingsListener"));
  // The module's callback is cleared together with the listener, so the module is not left with a
  // callback that would find nobody.
  if (!listener) return use->SetAppSettingsCallback(nullptr);
  use->SetAppSettingsCallback([] {
    CallListener(g_settings, 0, "AppSettingsListener.onOpenAppSettings",
                 [](JNIEnv* e, jobject l, jmethodID m) { e->CallVoidMethod(l, m); });
  });
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setShareListener(
    JNIEnv* env, jclass, jobject listener) {
  if (!SetListener(
          env, g_share, listener,
          {{"onShare",
            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"}}))
    return;
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setShareListener"));
  if (!listener) return use->SetShareCallback(nullptr);
  use->SetShareCallback([](const stickerplay::ShareRequest& request) {
    // Both are filled from inside CallListener, which runs its lambda before it returns, so
    // capturing them by reference is sound.
    bool shared = false;
    std::string failure;
    const bool called = CallListener(
        g_share, 0, "ShareListener.onShare",
        [&](JNIEnv* e, jobject l, jmethodID m) {
          auto optional = [e](const std::optional<std::string>& s) -> jstring {
            // A missing subject or text becomes Java null, which the listener can tell from empty
            // text.
            return s ? sp::ToJavaString(e, *s) : nullptr;
          };
          jstring path = sp::ToJavaString(e, request.path);
          jstring mime = sp::ToJavaString(e, request.mimeType);
          // Path and type are required. If either could not be made, the pending exception ends up
          // in `failure` and the share is reported as failed.
          if (!path || !mime) return;
          shared = e->CallBooleanMethod(l, m, path, mime, optional(request.subject),
                                        optional(request.text)) == JNI_TRUE;
        },
        &failure);
    // Three failures are told apart: no call and no text means no listener, no call with a text
    // means an exception, and a call that answered false means the host declined. Each is thrown
    // as std::runtime_error to the module's code that asked for the share, not to Java.
    if (!called) throw std::runtime_error(failure.empty() ? "no share listener" : failure);
    if (!shared) throw std::runtime_error("The host did not share the file");
  });
}

// ---- the app's life cycle ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_pause(JNIEnv*, jclass) {
  // Takes no turn, so the app's life cycle thread does not have to be the one that runs the
  // frames. Without a module it does nothing.
  if (auto use = AnyThread()) use->Pause();
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_resume(JNIEnv*, jclass) {
  if (auto use = AnyThread()) use->Resume();
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_isPaused(JNIEnv*,
                                                                                   jclass) {
  auto use = AnyThread();
  // Without a module the answer is false, so false alone does not prove that something is running.
  return use && use->Paused() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_trimMemory(JNIEnv* env,
                                                                                 jclass) {
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "trimMemory"));
  use->TrimMemory();
}

// ---- the surface ----

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_setScreenSize(
    JNIEnv* env, jclass, jint width, jint height) {
  // The lambda runs within SurfaceSetting, so capturing the arguments by reference is enough.
  return SurfaceSetting(env, "setScreenSize",
                        [&](stickerplay::Module& m) { return m.SetScreenSize(width, height); });
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_setScreenDensity(
    JNIEnv* env, jclass, jfloat pixelsPerDp) {
  return SurfaceSetting(env, "setScreenDensity",
                        [&](stickerplay::Module& m) { return m.SetScreenDensity(pixelsPerDp); });
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_setSafeAreaInsets(
    JNIEnv* env, jclass, jint left, jint top, jint right, jint bottom) {
  return SurfaceSetting(env, "setSafeAreaInsets", [&](stickerplay::Module& m) {
    return m.SetSafeAreaInsets(left, top, right, bottom);
  });
}

// ---- scripted input ----

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_back(JNIEnv* env,
                                                                               jclass) {
  // A press runs the button's handlers, which belong to the frames.
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "back"));
    return JNI_FALSE;
  }
  // False is the module's own answer to the press; a turn that was not granted has thrown above.
  return use->Back() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_click(JNIEnv* env, jclass,
                                                                                jstring path) {
  if (!path) {
    Throw(env, kNullPointer, "path");
    return JNI_FALSE;
  }
  // The path is copied before the turn is taken, so the frames are not held up by the conversion.
  std::string p = sp::ToUtf8(env, path);
  // A press runs the button's handlers, which belong to the frames: the main thread's turn.
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "click"));
    return JNI_FALSE;
  }
  return use->Click(p) ? JNI_TRUE : JNI_FALSE;
}

// ---- accessibility ----

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setTextScale(JNIEnv* env,
                                                                                   jclass,
                                                                                   jfloat scale) {
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setTextScale"));
  // Nothing is returned, so the caller learns only of a refused turn, through the exception above.
  use->SetTextScale(scale);
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setReducedMotion(
    JNIEnv* env, jclass, jboolean reduced) {
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setReducedMotion"));
  use->SetReducedMotion(reduced == JNI_TRUE);
}

JNIEXPORT jstring JNICALL
Java_com_velmora_stickerplay_StickerplayNative_accessibilityTree(JNIEnv* env, jclass) {
  // The tree is read from the scenes: the main thread's turn, like a dump.
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "accessibilityTree"));
    return nullptr;
  }
  return sp::ToJavaString(env, use->AccessibilityTree());
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_StickerplayNative_accessibilityAction(
    JNIEnv* env, jclass, jint id, jstring action) {
  if (!action) {
    Throw(env, kNullPointer, "action");
    return JNI_FALSE;
  }
  std::string a = sp::ToUtf8(env, action);
  auto use = MainThread();
  if (!use) {
    Throw(env, kIllegalState, Refused(use, "accessibilityAction"));
    return JNI_FALSE;
  }
  // A negative id is refused before the cast, which would turn -1 into 4294967295, a number that
  // could be taken for a real element.
  return id >= 0 && use->AccessibilityAction(static_cast<uint32_t>(id), a) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_StickerplayNative_setAccessibilityListener(
    JNIEnv* env, jclass, jobject listener) {
  if (!SetListener(env, g_accessibility, listener,
                   {{"onAccessibilityChanged", "(Ljava/lang/String;)V"}}))
    return;
  auto use = MainThread();
  if (!use) return Throw(env, kIllegalState, Refused(use, "setAccessibilityListener"));
  // A null listener has already emptied g_accessibility above; this takes the callback out of the
  // module too.
  if (!listener) return use->SetAccessibilityCallback(nullptr);
  use->SetAccessibilityCallback([](const std::string& change) {
    CallListener(g_accessibility, 0, "AccessibilityListener.onAccessibilityChanged",
                 [&](JNIEnv* e, jobject l, jmethodID m) {
                   // The text is made inside the frame that CallListener opened, so it is freed
                   // when the call is over. If it cannot be made, the listener is not called and
                   // the cause is logged.
                   if (jstring text = sp::ToJavaString(e, change)) e->CallVoidMethod(l, m, text);
                 });
  });
}

}  // extern "C"
