#pragma once
// The module's calls into a real Java VM through JNI, and the helpers the Java door shares with it.
//
// Any thread may call in: a thread that is not attached to the VM yet attaches itself on its first
// call and is detached when it ends. No Java exception is left pending on return.
#include <jni.h>

#include <optional>
#include <string>

#include "engine/core/java_host.h"

namespace sp {

// The calling thread's JNI environment; nullptr only when the VM refuses to attach the thread.
JNIEnv* ThreadEnv(JavaVM* vm);

// Java strings are UTF-16; a lone surrogate or a malformed UTF-8 sequence becomes U+FFFD.
std::string ToUtf8(JNIEnv* env, jstring text);  // null: empty text
jstring ToJavaString(JNIEnv* env, const std::string& text);

// Clears the pending exception and returns its class and message ("java.lang.Foo: message").
std::string TakeException(JNIEnv* env);

// Local references made between construction and destruction are freed at destruction, so a
// native call that runs frames for hours does not fill the VM's local reference table.
class LocalFrame {
 public:
  LocalFrame(JNIEnv* env, jint capacity);
  ~LocalFrame();
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  explicit operator bool() const { return pushed_; }

 private:
  JNIEnv* env_;
  bool pushed_;
};

class JniJavaHost : public JavaHost {
 public:
  // `classLoader` finds the host's classes from every thread; a native thread's own JNI FindClass
  // sees only system classes. Null: the calling thread's FindClass.
  JniJavaHost(JavaVM* vm, JNIEnv* env, jobject classLoader);
  ~JniJavaHost() override;
  JniJavaHost(const JniJavaHost&) = delete;
  JniJavaHost& operator=(const JniJavaHost&) = delete;

  JavaClass FindClass(const std::string& className) override;
  // The static method may return any reference type, so it is looked up by name, with no
  // parameters, through reflection.
  JavaObject CallStaticObjectMethod(const JavaClass& cls, const std::string& method) override;
  void CallVoidMethod(const JavaObject& obj, const std::string& method,
                      const std::optional<std::string>& arg) override;

 private:
  JNIEnv* Env();

  JavaVM* vm_;
  jobject loader_ = nullptr;  // global reference
  jclass classClass_ = nullptr;
  jmethodID forName_ = nullptr;
  jmethodID getMethod_ = nullptr;
  jmethodID getModifiers_ = nullptr;
  jmethodID getReturnType_ = nullptr;
  jmethodID isPrimitive_ = nullptr;
};

}  // namespace sp
