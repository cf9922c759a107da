#pragma once
// The one gate of the module's life, passed by every door (the C ABI, the C++ API, the JNI door):
// who may use the module now, and when it may go. The rule, as the public headers state it:
// - A call reaches the whole module or does nothing: once a destroy begins, new calls find no
//   module, and the module goes only after every call that reached it has returned.
// - A destroy from outside the frames ends the live run in progress and waits for the frame
//   under way on another thread; nothing is refused for it.
// - From inside a callback, destroy, a frame and a live run are refused with an error line
//   heard in every build; the module goes on. (Waiting there would wait for itself.)
// - The frames run on one thread at a time: a frame from a second thread meanwhile is refused.
// Internal to the module's libraries.
#include <condition_variable>
#include <functional>
#include <thread>

namespace stickerplay {

class Module;

// Marks the time host code runs on this thread. Every call the module's libraries make into host
// code (host calls, log, share, camera and web-view hosts, and any later callback) is in one.
struct CallbackScope {
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};
bool InCallback();

// True, after an error line naming `call` (heard in every build), when this thread is inside a
// host callback.
bool RefusedInCallback(const char* call);

class Gate {
 public:
  // Frames: the frames' turn, held by one thread at a time, taken again freely by that thread.
  enum class Turn { Any, Frames };
  enum class Refusal { None, NoModule, InCallback, FramesElsewhere };
  enum class Closed { Done, NotOpen, Refused };

  // A call inside the module; the module stays until every use has ended. Movable, also to
  // another thread.
  class Use {
   public:
    Use() = default;
    Use(Use&& other) noexcept;
    Use& operator=(Use&& other) noexcept;
    ~Use();
    explicit operator bool() const { return module_ != nullptr; }
    Module* operator->() const { return module_; }
    Module& operator*() const { return *module_; }
    Refusal refusal() const { return refusal_; }

   private:
    friend class Gate;
    void Release();
    Module* module_ = nullptr;
    bool ownsTurn_ = false;
    Refusal refusal_ = Refusal::NoModule;
  };

  // From the module's constructor: it is reachable from now on. `stop` ends its live run.
  static void Open(Module& module, std::function<void()> stop);
  // A use of the module `handle` names, taken now or refused now: nothing waits. With the
  // frames' turn, the turn goes to thread `who`.
  static Use Enter(const void* handle, Turn turn = Turn::Any,
                   std::thread::id who = std::this_thread::get_id());
  // The frames' turn for `call` on this thread, refused with an error line from inside a
  // callback or while another thread has the turn.
  static Use EnterFrames(const void* handle, const char* call);
  // Ends the module's reach for a destroy named `call`: new uses are refused, the live run is
  // stopped, and the uses under way are waited for. Done: the caller frees the module. Refused,
  // after the error line, from inside a callback.
  static Closed Close(const void* handle, const char* call);
  // For a destroy that cannot be refused, from inside a callback: the module stays allocated but
  // unreachable, its live run stopped.
  static void Abandon(const void* handle);
};

}  // namespace stickerplay
