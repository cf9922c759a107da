// The Java host's GL surface in the tests: what a GLSurfaceView hands its renderer on a phone,
// here a headless EGL context current on the calling thread, with a framebuffer to read back.
#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "offscreen_gl.h"

namespace {
std::unique_ptr<sp::gl::OffscreenGl> g_gl;
}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_velmora_stickerplay_test_GlHarness_create(JNIEnv* env, jclass,
                                                                             jint width,
                                                                             jint height) {
  std::string error;
  g_gl = sp::gl::OffscreenGl::Create(width, height, 0, error);
  return g_gl ? nullptr : env->NewStringUTF(error.c_str());
}

JNIEXPORT jboolean JNICALL Java_com_velmora_stickerplay_test_GlHarness_recreate(JNIEnv*, jclass) {
  std::string error;
  return g_gl && g_gl->Recreate(error) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_test_GlHarness_bind(JNIEnv*, jclass) {
  if (g_gl) g_gl->Bind(g_gl->width(), g_gl->height());
}

// 0xRRGGBB of the pixel at (x, y), y down; -1 outside.
JNIEXPORT jint JNICALL Java_com_velmora_stickerplay_test_GlHarness_pixel(JNIEnv*, jclass, jint x,
                                                                         jint y) {
  if (!g_gl || x < 0 || y < 0 || x >= g_gl->width() || y >= g_gl->height()) return -1;
  const std::vector<uint8_t> rgba = g_gl->Read();
  const size_t i = (static_cast<size_t>(y) * g_gl->width() + x) * 4;
  return (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
}

JNIEXPORT void JNICALL Java_com_velmora_stickerplay_test_GlHarness_destroy(JNIEnv*, jclass) {
  g_gl.reset();
}

}  // extern "C"
