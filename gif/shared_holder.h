// Reference-counted holders that images and frames share, so that copying an
// image or a frame copies no pixel data. The counts are atomic, as
// std::shared_ptr's are: references to one holder may live and die on
// several threads (the cut's workers). What a holder holds is not guarded:
// it is changed only through a reference that is its only one
// (UseCount() == 1), copied first otherwise.
#ifndef TILVEX_GIF_SHARED_HOLDER_H_
#define TILVEX_GIF_SHARED_HOLDER_H_

#include <atomic>
#include <cstdint>
#include <utility>

namespace tilvex {

class SharedHolder {
 public:
  SharedHolder() = default;
  SharedHolder(const SharedHolder&) = delete;
  SharedHolder& operator=(const SharedHolder&) = delete;

  std::int32_t UseCount() const { return use_count_.load(std::memory_order_acquire); }
  void Acquire() { use_count_.fetch_add(1, std::memory_order_relaxed); }
  // The last release runs the release hook and destroys the holder.
  void Release() {
    if (use_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      OnLastRelease();
      delete this;
    }
  }

 protected:
  virtual ~SharedHolder() = default;
  virtual void OnLastRelease() {}

 private:
  std::atomic<std::int32_t> use_count_ = 0;  // 0 when created; the first user acquires it
};

// A counted reference to a holder; never null once made with Create().
template <class T>
class SharedRef {
 public:
  // A new holder, acquired by this reference.
  static SharedRef Create() { return SharedRef(new T); }

  SharedRef(const SharedRef& other) : holder_(other.holder_) { holder_->Acquire(); }
  SharedRef& operator=(const SharedRef& other) {
    other.holder_->Acquire();  // first, so that self-assignment keeps it alive
    holder_->Release();
    holder_ = other.holder_;
    return *this;
  }
  ~SharedRef() { holder_->Release(); }

  T* operator->() const { return holder_; }
  T& operator*() const { return *holder_; }
  T* get() const { return holder_; }
  friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.holder_ == b.holder_; }

 private:
  explicit SharedRef(T* holder) : holder_(holder) { holder_->Acquire(); }
  T* holder_;
};

}  // namespace tilvex

#endif  // TILVEX_GIF_SHARED_HOLDER_H_
