/*
 * Supplies the playback hook with an empty body.
 */
#include "shared_ui/audio_session_setter.h"

namespace sp {

void AudioSessionSetter::SetAudioSessionCategoryPlayback() {}

}  // namespace sp
