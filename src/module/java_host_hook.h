#pragma once
// Lets an embedding layer replace the in-process Java host, as the JNI library does with a real VM.
// Internal to the module's own libraries; hosts never see it.
#include <functional>
#include <memory>

#include "engine/core/java_host.h"

namespace sp {

// Makes the Java host of each module created from now on. With no factory (the default), a module
// gets the in-process host, which delivers the bridge's calls to the module's host callback; with
// a factory, the host callback receives nothing.
using JavaHostFactory = std::function<std::unique_ptr<JavaHost>()>;
void SetJavaHostFactory(JavaHostFactory factory);

}  // namespace sp
