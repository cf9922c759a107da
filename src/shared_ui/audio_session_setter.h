#pragma once
// The hook that puts the device's audio session into playback mode before the scanner plays a
// sticker's audio. Android needs nothing for that, so here it does nothing.
#include "engine/core/object.h"

namespace sp {

class AudioSessionSetter : public Component {
 public:
  SP_COMPONENT(AudioSessionSetter)
  static void SetAudioSessionCategoryPlayback();
};

}  // namespace sp
