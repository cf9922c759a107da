#pragma once
// Pictures over HTTP, kept in the image cache folder under a name the caller chooses.
#include "platform/object.h"

namespace sp {

class DownloaderUtils : public Component {
 public:
  SP_COMPONENT(DownloaderUtils)
  static Ref<DownloaderUtils> instance;
  void Start() override;
};

}  // namespace sp
