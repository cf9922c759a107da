/* A host in plain C: starts the module, opens the right-to-left test scene, types a line into it
 * and reads back how the scene lays it out for right-to-left reading.
 *
 *   cc main.c $(pkg-config --static --cflags --libs stickerplay) -o c_host
 *   ./c_host DATA_FOLDER
 * (the same command for a static or a shared library; a shared one outside the linker's paths
 * also wants -Wl,-rpath or LD_LIBRARY_PATH). The Makefile and CMakeLists.txt beside it do the
 * same.
 */
#include <stdio.h>
#include <string.h>

#include <stickerplay/stickerplay.h>

static int g_ready = 0;

static void on_host_call(void* user, const char* method, const char* argument) {
  (void)user;
  /* Both texts live only during this call: print or copy them now. */
  printf("host: %s%s%s\n", method, argument ? " " : "", argument ? argument : "");
  if (strcmp(method, "unityIsReady") == 0) g_ready = 1;
}

static void on_log(void* user, int level, const char* text) {
  (void)user;
  printf("%s: %s\n", level ? "error" : "log", text);
}

static void frames(sp_module* module, int n) {
  for (int i = 0; i < n; ++i) sp_module_frame(module, 1.0 / 30);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DATA_FOLDER\n", argv[0]);
    return 2;
  }
  printf("stickerplay %s (header %s)\n", sp_version_string(), STICKERPLAY_VERSION_STRING);
  if (sp_version() / 10000 != STICKERPLAY_VERSION_MAJOR) {
    fprintf(stderr, "the library's major version differs from the header's\n");
    return 1;
  }

  sp_settings settings;
  sp_settings_init(&settings); /* sets settings.size: never skip it */
  settings.data_folder = argv[1];
  settings.platform = "android";
  settings.development_build = 1;
  settings.log_callback = on_log; /* hears the start-up lines too */

  char error[256];
  sp_module* module = sp_module_create(&settings, error, sizeof error);
  if (!module) {
    fprintf(stderr, "cannot start the module: %s\n", error);
    return 1;
  }
  sp_module_set_host_callback(module, on_host_call, NULL);

  frames(module, 1); /* the first frame says unityIsReady */
  sp_module_send(module, "Bridge", "TESTRTL_SetupScene", NULL);
  frames(module, 5);
  /* "shalom abc def": Hebrew first, so the line reads right to left. */
  sp_module_set_text(module, "Input", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc def");
  frames(module, 2);

  char* output = sp_module_dump(module, "Output");
  int ok = g_ready && output && strstr(output, "\"isRightToLeftText\":true") &&
           strstr(output, "fed cba");
  printf("dump: Output %s\n", output ? output : "(none)");
  sp_string_free(output);

  if (!sp_module_destroy(module)) {
    fprintf(stderr, "destroy refused\n");
    return 1;
  }
  printf("%s\n", ok ? "c_host: ok" : "c_host: the scene did not answer as expected");
  return ok ? 0 : 1;
}
