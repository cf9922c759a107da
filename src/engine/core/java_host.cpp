/*
 * Plays the Java side inside the process: a class handle leads through getInstance to an object
 * handle, and calls on that handle reach the registered receiver, with failures thrown as
 * Java-style exception texts.
 */
#include "engine/core/java_host.h"

namespace sp {
namespace {
struct InProcessClass : JavaHandle {};
struct InProcessObject : JavaHandle {
  // Weak, so a handle kept by the caller does not keep a replaced receiver alive.
  std::weak_ptr<InProcessJavaHost::Receiver> receiver;
};
}  // namespace

void InProcessJavaHost::SetReceiver(Receiver receiver) {
  // A new receiver is a new host object: handles to the old one go dead.
  auto next = receiver ? std::make_shared<Receiver>(std::move(receiver)) : nullptr;
  std::lock_guard lock(mutex_);
  receiver_ = std::move(next);
}

JavaClass InProcessJavaHost::FindClass(const std::string& className) {
  if (className != className_) return nullptr;
  return std::make_shared<InProcessClass>();
}

JavaObject InProcessJavaHost::CallStaticObjectMethod(const JavaClass& cls,
                                                     const std::string& method) {
  // The cast gives null both for an empty handle and for one of another type.
  if (!dynamic_cast<InProcessClass*>(cls.get()))
    throw JavaCallError("java.lang.NullPointerException: no class");
  if (method != "getInstance") throw JavaCallError("java.lang.NoSuchMethodError: " + method);
  std::lock_guard lock(mutex_);
  if (!receiver_) return nullptr;
  auto obj = std::make_shared<InProcessObject>();
  obj->receiver = receiver_;
  return obj;
}

void InProcessJavaHost::CallVoidMethod(const JavaObject& obj, const std::string& method,
                                       const std::optional<std::string>& arg) {
  auto* o = dynamic_cast<InProcessObject*>(obj.get());
  if (!o) throw JavaCallError("java.lang.NullPointerException: no object");
  // Holds the receiver through the call, which runs without mutex_, so the receiver may itself
  // call SetReceiver.
  auto receiver = o->receiver.lock();
  if (!receiver) throw JavaCallError("java.lang.IllegalStateException: host object is gone");
  (*receiver)(method, arg);
}

}  // namespace sp
