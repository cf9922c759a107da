#pragma once
// Calls into the host's Java side: a class found by name, a static method returning an object,
// void instance methods with no argument or one string. The in-process host stands for a Java VM
// when the module is embedded natively (host simulator, desktop, tests); the JNI one talks to a VM.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace sp {

struct JavaHandle {
  virtual ~JavaHandle() = default;
};
using JavaClass = std::shared_ptr<JavaHandle>;
using JavaObject = std::shared_ptr<JavaHandle>;

// A Java exception thrown by the host, already cleared on the Java side.
class JavaCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JavaHost {
 public:
  virtual ~JavaHost() = default;
  virtual JavaClass FindClass(const std::string& className) = 0;  // nullptr when missing
  virtual JavaObject CallStaticObjectMethod(const JavaClass& cls, const std::string& method) = 0;
  virtual void CallVoidMethod(const JavaObject& obj, const std::string& method,
                              const std::optional<std::string>& arg) = 0;
};

// Delivers instance calls to a native receiver. "getInstance" answers an object only while a
// receiver is registered, as a Java host does before its player exists.
class InProcessJavaHost : public JavaHost {
 public:
  using Receiver =
      std::function<void(const std::string& method, const std::optional<std::string>&)>;
  explicit InProcessJavaHost(std::string className) : className_(std::move(className)) {}

  void SetReceiver(Receiver receiver);

  JavaClass FindClass(const std::string& className) override;
  JavaObject CallStaticObjectMethod(const JavaClass& cls, const std::string& method) override;
  void CallVoidMethod(const JavaObject& obj, const std::string& method,
                      const std::optional<std::string>& arg) override;

 private:
  std::string className_;
  std::mutex mutex_;  // the host may register its receiver from any thread
  std::shared_ptr<Receiver> receiver_;
};

}  // namespace sp
