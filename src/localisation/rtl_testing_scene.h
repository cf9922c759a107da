#pragma once
#include "engine/core/scene.h"

namespace sp {

// "RTLTesting": an editable "Input" label and an "Output" label showing it processed live.
void BuildRtlTestingScene(Scene& scene);

}  // namespace sp
