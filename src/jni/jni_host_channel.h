#pragma once
// The module's way to a Java host through JNI, and the helpers the Java door shares with it.
//
// Any thread may call in: a thread that is not attached to the VM yet attaches itself on its first
// call and is detached when it ends. No Java exception is left pending on return.
#include <jni.h>

#include <optional>
#include <string>

#include "engine/core/host_channel.h"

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

// The host's class is found by name through a class loader, its receiving object is what the
// class's static "getInstance" answers, and each call is a void instance method taking no
// argument or one String. A Java exception becomes a HostCallError, cleared on the Java side.
class JniHostChannel : public HostChannel {
 public:
  // `classLoader` finds the host's classes from every thread; a native thread's own JNI FindClass
  // sees only system classes. Null: the calling thread's FindClass.
  JniHostChannel(JavaVM* vm, JNIEnv* env, jobject classLoader);
  ~JniHostChannel() override;
  JniHostChannel(const JniHostChannel&) = delete;
  JniHostChannel& operator=(const JniHostChannel&) = delete;

  HostClass Connect(const std::string& className) override;
  // getInstance may return any reference type, so it is looked up by name, with no parameters,
  // through reflection.
  HostObject Receiver(const HostClass& cls) override;
  void Call(const HostObject& receiver, const std::string& method,
            const std::optional<std::string>& text) override;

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
