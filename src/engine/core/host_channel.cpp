/*
 * Hands calls to one replaceable callback; the mutex covers only the stored fields, so a callback
 * can run while another thread replaces it.
 */
#include "engine/core/host_channel.h"

namespace sp {

void CallbackHostChannel::SetCallback(Callback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
  if (callback_ && !receiver_) receiver_ = std::make_shared<HostHandle>();
}

HostClass CallbackHostChannel::Connect(const std::string&) {
  return std::make_shared<HostHandle>();
}

HostObject CallbackHostChannel::Receiver(const HostClass&) {
  std::lock_guard lock(mutex_);
  return receiver_;
}

void CallbackHostChannel::Call(const HostObject&, const std::string& method,
                               const std::optional<std::string>& text) {
  Callback callback;
  {
    // The copy keeps the function alive for this call even if callback_ is replaced meanwhile.
    std::lock_guard lock(mutex_);
    callback = callback_;
  }
  if (!callback) return;
  // Called outside the lock: the callback may set the next callback.
  try {
    callback(method, text);
  } catch (const std::exception& e) {
    // Other thrown types pass through unchanged.
    throw HostCallError(e.what());
  }
}

}  // namespace sp
