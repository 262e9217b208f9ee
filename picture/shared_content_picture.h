// The base of the picture kinds whose content, once loaded, never changes
// (icons, animated cursors, metafiles): the content is one shared value
// holding the file as read, so copies share it and saving writes the file
// back unchanged.
#ifndef TILVEX_PICTURE_SHARED_CONTENT_PICTURE_H_
#define TILVEX_PICTURE_SHARED_CONTENT_PICTURE_H_

#include <memory>
#include <typeinfo>
#include <utility>

#include "picture/picture.h"

namespace tilvex {

// `Content` has the file's bytes as `file`. Only pictures of the same kind
// share content (an icon is not taken for a PNG picture).
template <typename Content>
class SharedContentPicture : public Picture {
 public:
  void SaveStream(Bytes& out) override {
    if (content_) out.insert(out.end(), content_->file.begin(), content_->file.end());
  }
  bool IsBlank() override { return content_ == nullptr; }

  void CopyFrom(Picture* source) override {
    if (source == this) return;
    if (source == nullptr) {
      content_.reset();
      NotifyChanged();
    } else if (auto* same = dynamic_cast<SharedContentPicture*>(source);
               same != nullptr && typeid(*same) == typeid(*this)) {
      content_ = same->content_;
      NotifyChanged();
    } else {
      Picture::CopyFrom(source);
    }
  }

  bool SharesDataWith(const Picture& other) const override {
    auto* same = dynamic_cast<const SharedContentPicture*>(&other);
    return same && typeid(*same) == typeid(*this) &&
           (same == this || (content_ && same->content_ == content_));
  }

 protected:
  void SetContent(std::shared_ptr<const Content> content) {
    content_ = std::move(content);
    NotifyChanged();
  }
  const Content* content() const { return content_.get(); }

 private:
  std::shared_ptr<const Content> content_;
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_SHARED_CONTENT_PICTURE_H_
