/*
 * Carries the bridge's calls into Java: a class name becomes a global class reference, the answer
 * of its getInstance becomes a global object reference, and void calls go to that object with
 * method ids cached on the handle. The three calls each get the calling thread's environment and
 * open a local frame, so the local references they make go when they return. The constructor
 * resolves the reflection methods that the later calls depend on. A class that cannot be had is
 * reported as a null handle, while the two steps after it throw HostCallError with the Java
 * exception's text.
 */
#include "jni/jni_host_channel.h"

#include <map>
#include <string_view>

#include "engine/base/text_encoding.h"

namespace sp {

namespace {

constexpr jint kJniVersion = JNI_VERSION_1_6;
constexpr jint kModifierStatic = 0x0008;  // java.lang.reflect.Modifier.STATIC

// Android's jni.h declares the environment parameter as JNIEnv**, the JDK's as void**, so only the
// latter needs the cast.
jint AttachAsDaemon(JavaVM* vm, JNIEnv** env, JavaVMAttachArgs* args) {
#ifdef __ANDROID__
  return vm->AttachCurrentThreadAsDaemon(env, args);
#else
  return vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(env), args);
#endif
}

// Detaches a thread that ThreadEnv attached, when the thread ends.
struct AttachedHere {
  JavaVM* vm = nullptr;
  ~AttachedHere() {
    if (vm) vm->DetachCurrentThread();
  }
};
// Its destructor runs at thread exit and acts only when ThreadEnv has set vm, so threads attached
// elsewhere are left attached.
thread_local AttachedHere t_attached;

// A global reference with the thread-independent way back to its VM, for handles that may be
// released on another thread than the one that made them.
struct JniRef : HostHandle {
  // NewGlobalRef gives null when memory runs out; Receiver and Call test ref before they use a
  // handle.
  JniRef(JavaVM* vm, JNIEnv* env, jobject local) : vm(vm), ref(env->NewGlobalRef(local)) {}
  ~JniRef() override {
    if (!ref) return;
    if (JNIEnv* env = ThreadEnv(vm)) env->DeleteGlobalRef(ref);
  }
  JavaVM* vm;
  jobject ref;
  std::map<std::string, jmethodID> methods;  // by name and signature
};

// Class names the module asks for are fixed; anything else is not a class name at all.
bool IsJavaClassName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$' || c == '.';
    if (!ok) return false;
  }
  return name.find("..") == std::string_view::npos;
}

// JNI takes method names in modified UTF-8; the module's are plain identifiers.
bool IsJavaIdentifier(std::string_view name) {
  return IsJavaClassName(name) && name.find('.') == std::string_view::npos;
}

jmethodID CheckedMethod(JNIEnv* env, jmethodID id) {
  if (!id) throw HostCallError(TakeException(env));
  return id;
}

}  // namespace

JNIEnv* ThreadEnv(JavaVM* vm) {
  if (!vm) return nullptr;
  JNIEnv* env = nullptr;
  jint status = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
  if (status == JNI_OK) return env;
  if (status != JNI_EDETACHED) return nullptr;
  JavaVMAttachArgs args{kJniVersion, const_cast<char*>("stickerplay"), nullptr};
  if (AttachAsDaemon(vm, &env, &args) != JNI_OK) return nullptr;
  // Set only after an attach made here succeeds; a thread that GetEnv already knew has returned
  // above and keeps its own detach.
  t_attached.vm = vm;
  return env;
}

std::string ToUtf8(JNIEnv* env, jstring text) {
  if (!text) return {};
  jsize length = env->GetStringLength(text);
  // The length counts UTF-16 units, not characters, so one emoji outside the basic plane takes two
  // places.
  std::u16string units(static_cast<size_t>(length), u'\0');
  env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
  return Utf16ToUtf8(units);
}

jstring ToJavaString(JNIEnv* env, const std::string& text) {
  std::u16string units = Utf8ToUtf16(text);
  return env->NewString(reinterpret_cast<const jchar*>(units.data()),
                        static_cast<jsize>(units.size()));
}

std::string TakeException(JNIEnv* env) {
  jthrowable thrown = env->ExceptionOccurred();
  if (!thrown) return "java.lang.Error: no exception";
  // Cleared before anything else, since JNI does not allow FindClass or a method call while an
  // exception is pending.
  env->ExceptionClear();
  std::string text = "java.lang.Throwable";
  // Throwable.toString() is "class: message", or the class name alone without a message.
  jclass object = env->FindClass("java/lang/Object");
  jmethodID toString =
      object ? env->GetMethodID(object, "toString", "()Ljava/lang/String;") : nullptr;
  if (toString) {
    auto described = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
    if (!env->ExceptionCheck() && described) text = ToUtf8(env, described);
    if (described) env->DeleteLocalRef(described);
  }
  // Drops whatever the lookup or toString itself threw; the text then stays "java.lang.Throwable".
  env->ExceptionClear();
  if (object) env->DeleteLocalRef(object);
  env->DeleteLocalRef(thrown);
  return text;
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity)
    : env_(env), pushed_(env->PushLocalFrame(capacity) == 0) {
  // A failed push leaves an OutOfMemoryError pending. It is cleared here, and callers learn of the
  // failure by testing the frame.
  if (!pushed_) env->ExceptionClear();
}

LocalFrame::~LocalFrame() {
  // Popping without a push of its own would free the caller's frame.
  if (pushed_) env_->PopLocalFrame(nullptr);
}

JniHostChannel::JniHostChannel(JavaVM* vm, JNIEnv* env, jobject classLoader) : vm_(vm) {
  LocalFrame frame(env, 16);
  auto global = [env](jobject local) {
    jobject ref = local ? env->NewGlobalRef(local) : nullptr;
    if (!ref) throw HostCallError(TakeException(env));
    return ref;
  };
  if (classLoader) loader_ = global(classLoader);
  jclass cls = env->FindClass("java/lang/Class");
  if (!cls) throw HostCallError(TakeException(env));
  classClass_ = static_cast<jclass>(global(cls));
  // The ids are looked up once here and used by Connect and Receiver from any thread, since method
  // ids, unlike local references, are not bound to a thread.
  forName_ = CheckedMethod(
      env, env->GetStaticMethodID(classClass_, "forName",
                                  "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;"));
  getMethod_ = CheckedMethod(
      env, env->GetMethodID(classClass_, "getMethod",
                            "(Ljava/lang/String;[Ljava/lang/Class;)Ljava/lang/reflect/Method;"));
  isPrimitive_ = CheckedMethod(env, env->GetMethodID(classClass_, "isPrimitive", "()Z"));
  jclass method = env->FindClass("java/lang/reflect/Method");
  if (!method) throw HostCallError(TakeException(env));
  getModifiers_ = CheckedMethod(env, env->GetMethodID(method, "getModifiers", "()I"));
  getReturnType_ =
      CheckedMethod(env, env->GetMethodID(method, "getReturnType", "()Ljava/lang/Class;"));
}

JniHostChannel::~JniHostChannel() {
  JNIEnv* env = ThreadEnv(vm_);
  if (!env) return;
  if (loader_) env->DeleteGlobalRef(loader_);
  if (classClass_) env->DeleteGlobalRef(classClass_);
}

JNIEnv* JniHostChannel::Env() {
  JNIEnv* env = ThreadEnv(vm_);
  if (!env) throw HostCallError("java.lang.IllegalStateException: thread cannot attach to the VM");
  return env;
}

HostClass JniHostChannel::Connect(const std::string& className) {
  if (!IsJavaClassName(className)) return nullptr;
  JNIEnv* env = ThreadEnv(vm_);
  if (!env) return nullptr;
  LocalFrame frame(env, 16);
  if (!frame) return nullptr;
  jobject cls = nullptr;
  if (loader_) {
    jstring name = ToJavaString(env, className);
    // JNI_TRUE also runs the class's static initialiser, so its failure shows up here and not at
    // the first call.
    if (name) cls = env->CallStaticObjectMethod(classClass_, forName_, name, JNI_TRUE, loader_);
  } else {
    std::string path = className;
    for (char& c : path)
      if (c == '.') c = '/';
    // FindClass wants slashes: "a.b.C" is looked up as "a/b/C".
    cls = env->FindClass(path.c_str());
  }
  // ClassNotFoundException, NoClassDefFoundError, a failing static initialiser: all mean the
  // class cannot be had now, and the bridge asks again on its next call.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return nullptr;
  }
  if (!cls) return nullptr;
  // The handle takes its global reference before the frame frees the local one.
  return std::make_shared<JniRef>(vm_, env, cls);
}

HostObject JniHostChannel::Receiver(const HostClass& cls) {
  auto* c = dynamic_cast<JniRef*>(cls.get());
  if (!c || !c->ref) throw HostCallError("java.lang.NullPointerException: no class");
  const std::string method = "getInstance";
  JNIEnv* env = Env();
  LocalFrame frame(env, 16);
  if (!frame) throw HostCallError("java.lang.OutOfMemoryError: no local references left");
  jmethodID id = nullptr;
  if (auto it = c->methods.find(method); it != c->methods.end()) {
    id = it->second;
  } else {
    jstring name = ToJavaString(env, method);
    if (!name) throw HostCallError(TakeException(env));
    // Class.getMethod finds public methods, inherited ones included; a null array of parameter
    // types stands for no parameters.
    jobject reflected = env->CallObjectMethod(c->ref, getMethod_, name, nullptr);
    if (env->ExceptionCheck()) throw HostCallError(TakeException(env));
    jint modifiers = env->CallIntMethod(reflected, getModifiers_);
    if (env->ExceptionCheck()) throw HostCallError(TakeException(env));
    jobject returnType = env->CallObjectMethod(reflected, getReturnType_);
    if (env->ExceptionCheck()) throw HostCallError(TakeException(env));
    jboolean primitive = env->CallBooleanMethod(returnType, isPrimitive_);
    if (env->ExceptionCheck()) throw HostCallError(TakeException(env));
    // void counts as primitive in reflection, so this also turns away a getInstance that returns
    // nothing, which CallStaticObjectMethod must not be used on.
    if (!(modifiers & kModifierStatic) || primitive)
      throw HostCallError("java.lang.NoSuchMethodException: no static " + method +
                          "() that returns an object");
    // The id holds as long as the class stays loaded, which the handle's global reference ensures.
    id = env->FromReflectedMethod(reflected);
    if (!id) throw HostCallError(TakeException(env));
    c->methods.emplace(method, id);
  }
  jobject result = env->CallStaticObjectMethod(static_cast<jclass>(c->ref), id);
  if (env->ExceptionCheck()) throw HostCallError(TakeException(env));
  // A null instance is no error here: the caller gets an empty handle, which Call would refuse.
  if (!result) return nullptr;
  return std::make_shared<JniRef>(vm_, env, result);
}

void JniHostChannel::Call(const HostObject& receiver, const std::string& method,
                          const std::optional<std::string>& arg) {
  auto* o = dynamic_cast<JniRef*>(receiver.get());
  if (!o || !o->ref) throw HostCallError("java.lang.NullPointerException: no object");
  if (!IsJavaIdentifier(method)) throw HostCallError("java.lang.NoSuchMethodError: " + method);
  JNIEnv* env = Env();
  LocalFrame frame(env, 16);
  if (!frame) throw HostCallError("java.lang.OutOfMemoryError: no local references left");
  const char* signature = arg ? "(Ljava/lang/String;)V" : "()V";
  // The signature is part of the key because a name can have both forms: "open()V" and
  // "open(Ljava/lang/String;)V" are different ids.
  std::string key = method + signature;
  jmethodID id = nullptr;
  if (auto it = o->methods.find(key); it != o->methods.end()) {
    id = it->second;
  } else {
    jclass cls = env->GetObjectClass(o->ref);
    // Looked up on the object's runtime class, so inherited methods are found too.
    id = env->GetMethodID(cls, method.c_str(), signature);
    if (!id) throw HostCallError(TakeException(env));
    o->methods.emplace(std::move(key), id);
  }
  if (arg) {
    jstring text = ToJavaString(env, *arg);
    if (!text) throw HostCallError(TakeException(env));
    env->CallVoidMethod(o->ref, id, text);
  } else {
    env->CallVoidMethod(o->ref, id);
  }
  if (env->ExceptionCheck()) throw HostCallError(TakeException(env));
}

}  // namespace sp
