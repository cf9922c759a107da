#pragma once
// The one hook a door of the module uses beside the public API and the lifecycle gate: its own
// way to the host, as the JNI door brings a Java VM's. Internal to the module's libraries.
#include <memory>

#include "engine/core/host_channel.h"
#include "stickerplay/module.hpp"

namespace stickerplay {

// The bridge's calls go through `channel` from now on, each in a callback scope, and the host
// callback hears none of them. Right after the module is made, before its first frame.
void UseHostChannel(Module& module, std::unique_ptr<sp::HostChannel> channel);

}  // namespace stickerplay
