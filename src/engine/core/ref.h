#pragma once
// Non-owning references to scene objects. An object carries a life token; a Ref watches it and
// reads as empty from the moment the object is destroyed, so a reference into an unloaded scene
// is tested, never dereferenced.
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace sp {

class EmptyReferenceError : public std::runtime_error {
 public:
  EmptyReferenceError() : std::runtime_error("reference to a destroyed or missing object") {}
};

class Trackable {
 public:
  Trackable() : token_(std::make_shared<char>(0)) {}
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable() = default;

  bool IsAlive() const { return token_ != nullptr; }
  std::weak_ptr<char> LifeToken() const { return token_; }

 protected:
  // Called when the object is destroyed, before its memory goes away.
  void Expire() { token_.reset(); }

 private:
  std::shared_ptr<char> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // For T deriving from Trackable.
  Ref(T* target) : ptr_(target) {
    if (target) token_ = static_cast<const Trackable*>(target)->LifeToken();
  }
  // For interfaces implemented by a Trackable object: the owner supplies the life token.
  Ref(T* target, const Trackable& owner) : ptr_(target), token_(owner.LifeToken()) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
      : ptr_(other.ptr_), token_(other.token_) {}

  T* get() const { return token_.expired() ? nullptr : ptr_; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return &**this; }
  T& operator*() const {
    T* p = get();
    if (!p) throw EmptyReferenceError();
    return *p;
  }
  void reset() {
    ptr_ = nullptr;
    token_.reset();
  }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

 private:
  template <class U>
  friend class Ref;
  T* ptr_ = nullptr;
  std::weak_ptr<char> token_;
};

}  // namespace sp
