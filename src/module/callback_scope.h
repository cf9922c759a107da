#pragma once
// Knows when the module's thread is inside one of the host's callbacks, where the calls that run
// or end frames would re-enter the frame that is calling out (or free it under its feet).
// Internal to the module library.

namespace stickerplay {

// Marks the time a host callback runs on this thread. Every call into host code made by the
// module library (host, log, share and any later callback) is wrapped in one.
struct CallbackScope {
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

// True, after an error line naming `call` (heard in every build), when this thread is inside a
// host callback.
bool RefusedInCallback(const char* call);

}  // namespace stickerplay
