#pragma once
// The module's one way out to its host: calls by method name with one optional text. A channel
// connects to the host's receiving class by name, asks the class for its receiving object (which
// the host may not have made yet) and delivers calls to that object. The JNI door's channel talks
// to a Java VM; a native host's channel hands each call to the host callback.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace sp {

struct HostHandle {
  virtual ~HostHandle() = default;
};
using HostClass = std::shared_ptr<HostHandle>;   // the host's receiving class
using HostObject = std::shared_ptr<HostHandle>;  // the object that receives the calls

// What the host reported for one call ("java.lang.IllegalStateException: message"), already
// cleared on the host's side.
class HostCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HostChannel {
 public:
  virtual ~HostChannel() = default;
  // The host's class of that name; null when the host has none.
  virtual HostClass Connect(const std::string& className) = 0;
  // The class's receiving object; null while the host has none. Throws HostCallError.
  virtual HostObject Receiver(const HostClass& cls) = 0;
  // One call, returning nothing. Throws HostCallError.
  virtual void Call(const HostObject& receiver, const std::string& method,
                    const std::optional<std::string>& text) = 0;
};

// A native host's channel: whatever the class is named, the calls go to the one host callback.
// The receiving object exists from the first callback set on; a call made while no callback is
// set is dropped. What the callback throws fails its call.
class CallbackHostChannel : public HostChannel {
 public:
  using Callback =
      std::function<void(const std::string& method, const std::optional<std::string>& text)>;

  // Any thread.
  void SetCallback(Callback callback);

  HostClass Connect(const std::string& className) override;
  HostObject Receiver(const HostClass& cls) override;
  void Call(const HostObject& receiver, const std::string& method,
            const std::optional<std::string>& text) override;

 private:
  std::mutex mutex_;
  Callback callback_;
  HostObject receiver_;  // made with the first callback
};

}  // namespace sp
