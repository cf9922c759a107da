package com.velmora.stickerplay.test;

import com.velmora.stickerplay.StickerplayNative;
import com.velmora.stickerplay.StickerplaySettings;
import com.velmora.unity.CustomUnityPlayer;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.BooleanSupplier;
import java.util.function.Consumer;

/**
 * Drives the module from Java, as a host app does, through StickerplayNative and a recording
 * CustomUnityPlayer. Each case gets a module of its own, all in this one VM.
 */
public final class ModuleTests {
  private static final double DT = 1.0 / 30;
  private static final List<String> logs = new ArrayList<>();
  private static final List<String> errors = new ArrayList<>();
  private static Path dataFolder;

  private interface Case {
    void run() throws Exception;
  }

  private static final class Skip extends RuntimeException {
    private static final long serialVersionUID = 1L;

    Skip(String why) {
      super(why);
    }
  }

  public static void main(String[] args) throws Exception {
    dataFolder = Files.createTempDirectory("stickerplay-jni");
    StickerplayNative.setLogListener(
        (isError, text) -> {
          synchronized (logs) {
            (isError ? errors : logs).add(text);
          }
        });

    List<String> failures = new ArrayList<>();
    int passed = 0;
    int skipped = 0;
    Object[][] cases = {
      {"ready signal on the first frame, once", (Case) ModuleTests::readySignal},
      {"setLanguage and the other bridge commands", (Case) ModuleTests::bridgeCommands},
      {"a setup command loads its scene", (Case) ModuleTests::setupLoadsScene},
      {"a setup command and its state callbacks", (Case) ModuleTests::setupStateCallbacks},
      {"getInstance is null at first, an object later", (Case) ModuleTests::getInstanceLater},
      {"a host method that throws", (Case) ModuleTests::hostMethodThrows},
      {"sends from many threads while frames run", (Case) ModuleTests::sendsFromManyThreads},
      {"the module's own main thread", (Case) ModuleTests::ownMainThread},
      {"create and destroy twice", (Case) ModuleTests::createDestroyTwice},
      {"destroy while another thread is inside a frame",
        (Case) ModuleTests::destroyWhileAnotherThreadFrames},
      {"calls from inside a callback", (Case) ModuleTests::callsFromCallbacks},
      {"texts cross in both directions", (Case) ModuleTests::textsCross},
      {"bad settings", (Case) ModuleTests::badSettings},
      {"GL frames and a tap on Play", (Case) ModuleTests::glFramesAndATap},
      {"a cancelled finger and one past MAX_FINGERS", (Case) ModuleTests::cancelAndFingerNumbers},
      {"camera frames from Java buffers", (Case) ModuleTests::cameraFramesFromJava},
      {"audio rendered into Java arrays", (Case) ModuleTests::audioIntoJavaArrays},
      {"arrays shorter than the attached channels need", (Case) ModuleTests::shortAudioArrays},
      {"the app's life cycle, its surface and the back key", (Case) ModuleTests::appLifeCycle},
      {"the web-view and share listeners", (Case) ModuleTests::webViewAndShareListeners},
      {"the app-settings listener", (Case) ModuleTests::appSettingsListener},
      {"a scan shares its clip and plays a video in the host's web view",
        (Case) () -> scanSharesAndPlaysAVideo(false)},
      {"the same scan through the host's network (HttpURLConnection)",
        (Case) () -> scanSharesAndPlaysAVideo(true)},
      {"the same scan as a phone plays it: turned, mirrored YUV frames, pause, a new surface,"
          + " cancelled touches, the back key",
        (Case) ModuleTests::scanAsAPhone},
      {"the accessibility tree read and activated from Java",
        (Case) ModuleTests::accessibilityTreeFromJava},
      {"an idle screen asks for no frame, and a send from another thread wakes the host",
        (Case) ModuleTests::framesOnlyWhenNeeded},
    };
    for (Object[] c : cases) {
      String name = (String) c[0];
      reset();
      try {
        ((Case) c[1]).run();
        ++passed;
        System.out.println("PASS " + name);
      } catch (Skip s) {
        ++skipped;
        System.out.println("SKIP " + name + ": " + s.getMessage());
      } catch (Throwable t) {
        failures.add(name);
        System.out.println("FAIL " + name + ": " + t);
        for (StackTraceElement e : t.getStackTrace()) System.out.println("    at " + e);
        dumpLogs();
      } finally {
        StickerplayNative.destroy();
      }
    }
    System.out.println(passed + " passed, " + failures.size() + " failed, " + skipped + " skipped");
    removeTree(dataFolder);
    System.exit(failures.isEmpty() ? 0 : 1);
  }

  // Temporary folders go with the run: CI runs these tests again and again on one disk.
  static void removeTree(Path folder) throws IOException {
    try (java.util.stream.Stream<Path> paths = Files.walk(folder)) {
      for (Path p : paths.sorted(java.util.Comparator.reverseOrder()).toList()) {
        Files.deleteIfExists(p);
      }
    }
  }

  // --- cases ---

  static void readySignal() {
    CustomUnityPlayer player = newPlayer();
    create(s -> {});
    check(player.calls().isEmpty(), "nothing is delivered before the first frame");
    StickerplayNative.frame(DT);
    List<CustomUnityPlayer.Call> calls = player.calls();
    equal(1, calls.size(), "calls after one frame: " + calls);
    equal("unityIsReady", calls.get(0).toString(), "the first call");
    equal(Thread.currentThread().getName(), calls.get(0).thread, "the thread of the callback");
    frames(30);
    equal(1, player.calls().size(), "calls after 31 frames: " + player.calls());
    equal(1, CustomUnityPlayer.getInstanceCalls(), "getInstance calls");
    checkLogged("Unity started");
    checkLogged("Calling Native Method: unityIsReady with params: ");
  }

  static void bridgeCommands() {
    newPlayer();
    create(s -> {});
    frames(1);
    for (String language : new String[] {"he", "it", "en"}) {
      check(StickerplayNative.send("Bridge", "setLanguage", language), "send is taken");
      frames(1);
      checkLogged("received: setLanguage: " + language);
      checkDump("LocalizationManager", "\"currentLanguage\":\"" + language + "\"");
    }
    StickerplayNative.send("Bridge", "setCountry", "DE");
    StickerplayNative.send("Bridge", "pauseGame", "");
    frames(1);
    checkDump("Bridge", "\"country\":\"DE\"");
    equal(1, StickerplayNative.targetFrameRate(), "frame rate after pauseGame");
    StickerplayNative.send("Bridge", "resumeGame", "");
    frames(1);
    equal(-1, StickerplayNative.targetFrameRate(), "frame rate after resumeGame");
  }

  static void setupLoadsScene() {
    CustomUnityPlayer player = newPlayer();
    create(s -> {});
    frames(1);
    StickerplayNative.send("Bridge", "TESTRTL_SetupScene", "x");
    framesUntil(() -> logged("Bridge: SetupTestRTLSceneAsync: Completed"), 60);
    checkLogged("received: TESTRTL_SetupScene");
    checkLogged("Bridge: SetupTestRTLSceneAsync: Start");
    check(StickerplayNative.dump("Output") != null, "the right-to-left scene is loaded");
    equal(1, player.calls().size(), "only the ready signal reached the host: " + player.calls());
  }

  static void setupStateCallbacks() {
    CustomUnityPlayer player = newPlayer();
    create(s -> {});
    frames(1);
    StickerplayNative.send("Bridge", "ZORUZAVEDEVIDE_SetupScene", diceFootballConfiguration());
    framesUntil(() -> logged("Bridge: SetupZoruzaVedevideSceneAsync: Completed"), 60);
    checkLogged("received: ZORUZAVEDEVIDE_SetupScene");
    requireController("ZoruzaVedevideSceneHandler");
    List<CustomUnityPlayer.Call> states = player.calls("ZORUZAVEDEVIDE_onState");
    check(!states.isEmpty(), "a state reached the host: " + player.calls());
    equal("{\"currentState\":\"GSState_Init\"}", states.get(0).argument, "the first state");
    equal(Thread.currentThread().getName(), states.get(0).thread, "the thread of the callback");
  }

  static void getInstanceLater() {
    CustomUnityPlayer.setInstance(null);
    create(s -> {});
    frames(3);
    checkError("Bridge: callNative: getInstance returned no object; unityIsReady not delivered");
    equal(1, CustomUnityPlayer.getInstanceCalls(), "getInstance calls");
    CustomUnityPlayer player = newPlayer();
    frames(3);
    check(player.calls().isEmpty(), "the lost ready signal is not sent again");
    StickerplayNative.send("Bridge", "ZORUZAVEDEVIDE_SetupScene", diceFootballConfiguration());
    framesUntil(() -> logged("Bridge: SetupZoruzaVedevideSceneAsync: Completed"), 60);
    requireController("ZoruzaVedevideSceneHandler");
    check(!player.calls("ZORUZAVEDEVIDE_onState").isEmpty(), "delivered once the player exists");
    equal(2, CustomUnityPlayer.getInstanceCalls(), "getInstance calls");
  }

  static void hostMethodThrows() {
    Object[][] table = {
      {new IllegalStateException("host view is gone"),
          "java.lang.IllegalStateException: host view is gone"},
      {new UnsupportedOperationException(), "java.lang.UnsupportedOperationException"},
      {new IllegalArgumentException("\u05e9\u05dc\u05d5\u05dd"),
          "java.lang.IllegalArgumentException: \u05e9\u05dc\u05d5\u05dd"},
    };
    for (Object[] row : table) {
      reset();
      CustomUnityPlayer player = newPlayer();
      player.failOn("unityIsReady", (RuntimeException) row[0]);
      create(s -> {});
      frames(1);
      checkError("Bridge: callNative: unityIsReady failed: " + row[1]);
      StickerplayNative.send("Bridge", "setCountry", "DE");
      frames(2);
      checkDump("Bridge", "\"country\":\"DE\"");
      StickerplayNative.destroy();
    }
    // An Error, not only an exception, is cleared too.
    reset();
    CustomUnityPlayer player = newPlayer();
    player.reactOn(
        "unityIsReady",
        () -> {
          throw new AssertionError("host bug");
        });
    create(s -> {});
    frames(2);
    checkError("Bridge: callNative: unityIsReady failed: java.lang.AssertionError: host bug");
  }

  static void sendsFromManyThreads() throws Exception {
    newPlayer();
    create(s -> {});
    frames(1);
    final int threads = 4;
    final int each = 200;
    CountDownLatch done = new CountDownLatch(threads);
    List<Thread> senders = new ArrayList<>();
    AtomicReference<Throwable> failure = new AtomicReference<>();
    for (int t = 0; t < threads; ++t) {
      final int id = t;
      Thread sender =
          new Thread(
              () -> {
                try {
                  for (int i = 0; i < each; ++i)
                    check(StickerplayNative.send("Bridge", "setCountry", "T" + id + "-" + i), "sent");
                } catch (Throwable e) {
                  failure.set(e);
                } finally {
                  done.countDown();
                }
              },
              "sender-" + t);
      senders.add(sender);
      sender.start();
    }
    while (done.getCount() > 0) StickerplayNative.frame(DT);
    for (Thread s : senders) s.join();
    frames(2);
    if (failure.get() != null) throw new AssertionError("a sender failed", failure.get());
    for (int t = 0; t < threads; ++t) {
      List<String> received = new ArrayList<>();
      String prefix = "received: setCountry: T" + t + "-";
      synchronized (logs) {
        for (String line : logs) if (line.startsWith(prefix)) received.add(line);
      }
      equal(each, received.size(), "commands of thread " + t);
      for (int i = 0; i < each; ++i)
        equal(prefix + i, received.get(i), "command " + i + " of thread " + t + " in order");
    }
  }

  static void ownMainThread() throws Exception {
    // A native thread's own FindClass asks the system class loader, which cannot see the host
    // class here, as on Android: the module must use the loader it kept.
    try {
      ClassLoader.getSystemClassLoader().loadClass(CustomUnityPlayer.class.getName());
      throw new AssertionError("the system class loader sees the host class");
    } catch (ClassNotFoundException expected) {
    }
    CustomUnityPlayer player = newPlayer();
    create(s -> {});
    StickerplayNative.start();
    waitFor(() -> !player.calls().isEmpty() || errorCount() > 0, "the ready signal");
    check(!player.calls().isEmpty(), "the ready signal from the module's thread: " + errors);
    equal("stickerplay-main", player.calls().get(0).thread, "the thread of the callback");
    expectThrows(IllegalStateException.class, StickerplayNative::start, "a second start");
    expectThrows(IllegalStateException.class, () -> StickerplayNative.frame(DT), "a frame");
    expectThrows(IllegalStateException.class, () -> StickerplayNative.dump("Bridge"), "a dump");
    expectThrows(IllegalStateException.class, StickerplayNative::targetFrameRate, "the rate");
    StickerplayNative.send("Bridge", "setCountry", "FR");
    waitFor(() -> logged("received: setCountry: FR"), "the command on the module's thread");
    StickerplayNative.stop();
    checkDump("Bridge", "\"country\":\"FR\"");
    StickerplayNative.frame(DT);  // this thread may take over once the module's thread has ended
    // A stop right after a start, before the live run has begun, still ends it.
    for (int i = 0; i < 20; ++i) {
      StickerplayNative.start();
      StickerplayNative.stop();
    }
    StickerplayNative.start();  // and destroy stops it too
  }

  static void createDestroyTwice() {
    for (int round = 0; round < 2; ++round) {
      CustomUnityPlayer player = newPlayer();
      check(!StickerplayNative.isCreated(), "no module before create");
      check(!StickerplayNative.send("Bridge", "setCountry", "DE"), "a send without module");
      expectThrows(IllegalStateException.class, () -> StickerplayNative.frame(DT), "no module");
      create(s -> {});
      check(StickerplayNative.isCreated(), "a module after create");
      expectThrows(IllegalStateException.class, () -> create(s -> {}), "a second module");
      frames(3);
      equal("[unityIsReady]", player.calls().toString(), "calls of round " + round);
      StickerplayNative.destroy();
      StickerplayNative.destroy();
      check(!StickerplayNative.isCreated(), "no module after destroy");
    }
  }

  // Android's onDestroy on the UI thread while the render thread is inside a frame: destroy waits
  // for that frame; the render thread and a sender racing with destroy then find no module.
  static void destroyWhileAnotherThreadFrames() throws Exception {
    CustomUnityPlayer player = newPlayer();
    CountDownLatch inCallback = new CountDownLatch(1);
    java.util.concurrent.atomic.AtomicBoolean callbackEnded =
        new java.util.concurrent.atomic.AtomicBoolean();
    player.reactOn(
        "unityIsReady",
        () -> {
          inCallback.countDown();
          try {
            Thread.sleep(100);
          } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
          }
          callbackEnded.set(true);
        });
    create(s -> {});
    AtomicReference<Throwable> failure = new AtomicReference<>();
    Thread render =
        new Thread(
            () -> {
              try {
                while (true) StickerplayNative.frame(DT);
              } catch (IllegalStateException gone) {
                // no module any more
              } catch (Throwable t) {
                failure.set(t);
              }
            },
            "render");
    java.util.concurrent.atomic.AtomicBoolean sending =
        new java.util.concurrent.atomic.AtomicBoolean(true);
    Thread sender =
        new Thread(
            () -> {
              try {
                while (sending.get()) {
                  StickerplayNative.send("Bridge", "setCountry", "DE");
                  StickerplayNative.touch(1, 0, 10, 10);
                }
              } catch (Throwable t) {
                failure.set(t);
              }
            },
            "sender");
    render.start();
    sender.start();
    check(inCallback.await(20, TimeUnit.SECONDS), "the ready signal");
    StickerplayNative.destroy();
    check(callbackEnded.get(), "destroy returned while the frame was still in its callback");
    check(!StickerplayNative.isCreated(), "no module after destroy");
    render.join();
    sending.set(false);
    sender.join();
    if (failure.get() != null) throw new AssertionError("a host thread failed", failure.get());
    check(!StickerplayNative.send("Bridge", "setCountry", "FR"), "a send after destroy");
  }

  static void callsFromCallbacks() {
    CustomUnityPlayer player = newPlayer();
    List<String> outcomes = new ArrayList<>();
    player.reactOn(
        "unityIsReady",
        () -> {
          outcomes.add(outcome(() -> StickerplayNative.frame(DT)));
          outcomes.add(outcome(() -> StickerplayNative.runLive(0.1)));
          outcomes.add(outcome(StickerplayNative::destroy));
          outcomes.add(outcome(StickerplayNative::start));
          String bridge = StickerplayNative.dump("Bridge");
          outcomes.add(bridge != null && bridge.contains("\"country\"") ? "dump" : "no dump");
          outcomes.add(StickerplayNative.send("Bridge", "setCountry", "ES") ? "sent" : "not sent");
          StickerplayNative.stop();
          outcomes.add("stopped");
        });
    create(s -> {});
    frames(2);
    equal(
        "[refused, refused, refused, refused, dump, sent, stopped]",
        outcomes.toString(),
        "calls from inside the ready signal");
    check(StickerplayNative.isCreated(), "the module survives");
    checkDump("Bridge", "\"country\":\"ES\"");
  }

  static void textsCross() {
    newPlayer();
    create(s -> {});
    frames(1);
    String[][] table = {
      {"plain", "plain"},
      {"\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd"},
      {"\ud83d\ude00 emoji", "\ud83d\ude00 emoji"},
      {"lone \ud800 surrogate", "lone \ufffd surrogate"},
      {"end \udc00", "end \ufffd"},
    };
    for (String[] row : table) {
      StickerplayNative.send("Bridge", "setCountry", row[0]);
      frames(1);
      checkLogged("received: setCountry: " + row[1]);
    }
    expectThrows(
        NullPointerException.class, () -> StickerplayNative.send(null, "m", "t"), "null object");
    check(StickerplayNative.send("Bridge", "setCountry", null), "a null text is an empty text");
    frames(1);
    checkDump("Bridge", "\"country\":\"\"");
    check(StickerplayNative.dump("Nobody") == null, "no such object");
  }

  static void badSettings() {
    Object[][] table = {
      {(Consumer<StickerplaySettings>) s -> s.dataFolder = null, "the data folder is not set"},
      {(Consumer<StickerplaySettings>) s -> s.platform = "ios", "unknown platform \"ios\""},
      {(Consumer<StickerplaySettings>) s -> s.platform = "\ud83d\ude00",
          "unknown platform \"\ud83d\ude00\""},
      {(Consumer<StickerplaySettings>) s -> s.screenWidth = 0, "the screen size must be positive"},
    };
    for (Object[] row : table) {
      @SuppressWarnings("unchecked")
      Consumer<StickerplaySettings> edit = (Consumer<StickerplaySettings>) row[0];
      try {
        create(edit);
        throw new AssertionError("created with bad settings: " + row[1]);
      } catch (IllegalArgumentException e) {
        check(String.valueOf(e.getMessage()).contains((String) row[1]), "message: " + e);
      }
      check(!StickerplayNative.isCreated(), "no module after a failed create");
    }
    expectThrows(NullPointerException.class, () -> StickerplayNative.create(null), "null settings");
    create(s -> {});  // a failed create leaves nothing behind
  }

  static void glFramesAndATap() {
    final int width = 540, height = 960;
    String error = GlHarness.create(width, height);
    check(error == null, "a GL context: " + error);
    try {
      CustomUnityPlayer player = wallFlickAtItsStart();
      // The Play button, in the middle of the start panel, seen in the window's pixels.
      final int x = width / 2, y = height - 840 * height / 1920;
      GlHarness.bind();
      check(StickerplayNative.renderGl(width, height), "renderGl draws");
      int play = GlHarness.pixel(x, y);
      check(((play >> 16) & 0xff) > 0xc0 && (play & 0xff) < 0x60, "Play is orange: " + hex(play));
      // A finger, as onTouchEvent forwards it: down and up on Play, y up in screen pixels.
      StickerplayNative.touch(0, 0, 540, 840);
      frames(1);
      StickerplayNative.touch(2, 0, 541, 842);
      frames(3);
      check(stateReached(player, "GameState_Play"), "the tap started the game: " + player.calls());
      GlHarness.bind();
      check(StickerplayNative.renderGl(width, height), "renderGl draws the game");
      check(GlHarness.pixel(x, y) != play, "the start panel is gone: " + hex(GlHarness.pixel(x, y)));
      // A new surface: the module is told, and draws again into the new context.
      check(GlHarness.recreate(), "a new context");
      StickerplayNative.glContextLost();
      GlHarness.bind();
      check(StickerplayNative.renderGl(width, height), "renderGl after the context was lost");
      check(GlHarness.pixel(x, y) != 0, "the frame is drawn: " + hex(GlHarness.pixel(x, y)));
      check(!StickerplayNative.renderGl(0, height), "no frame of width 0");
    } finally {
      GlHarness.destroy();
    }
  }

  static void cancelAndFingerNumbers() {
    CustomUnityPlayer player = wallFlickAtItsStart();
    // Down on Play, then ACTION_CANCEL: the button lets go unpressed.
    StickerplayNative.touch(0, 0, 540, 840);
    frames(1);
    StickerplayNative.touch(3, 0, 541, 842);
    frames(3);
    check(!stateReached(player, "GameState_Play"), "a cancel presses nothing: " + player.calls());
    StickerplayNative.touch(0, StickerplayNative.MAX_FINGERS, 540, 840);
    frames(1);
    checkError("Touch refused: 1 touches of fingers not numbered 0 to 31");
    StickerplayNative.touch(0, StickerplayNative.MAX_FINGERS - 1, 540, 840);
    frames(1);
    StickerplayNative.touch(2, StickerplayNative.MAX_FINGERS - 1, 540, 840);
    frames(3);
    check(stateReached(player, "GameState_Play"), "the last finger presses: " + player.calls());
  }

  static void accessibilityTreeFromJava() {
    CustomUnityPlayer player = newPlayer();
    create(s -> {
      s.textScale = 1.3f;
      s.reducedMotion = true;
    });
    StickerplayNative.setTextScale(1.15f);
    StickerplayNative.setReducedMotion(false);
    List<String> changes = new ArrayList<>();
    StickerplayNative.setAccessibilityListener(changes::add);
    frames(1);
    StickerplayNative.send("Bridge", "RODIROZ_SetupScene", wallFlickConfiguration());
    framesUntil(() -> stateReached(player, "GameState_Start"), 120);
    frames(5);
    check(changes.contains("screen"), "the new screen was told: " + changes);
    String tree = StickerplayNative.accessibilityTree();
    check(tree.startsWith("{\"language\":\"en\",\"direction\":\"ltr\""), "the tree: " + tree);
    java.util.regex.Matcher play =
        java.util.regex.Pattern.compile("\"id\":(\\d+),\"role\":\"button\",\"label\":\"Play\"")
            .matcher(tree);
    check(play.find(), "a Play button in the tree: " + tree);
    int id = Integer.parseInt(play.group(1));
    check(!StickerplayNative.accessibilityAction(id, "increase"), "a button does not increase");
    check(StickerplayNative.accessibilityAction(id, "activate"), "Play activated");
    frames(3);
    check(stateReached(player, "GameState_Play"), "the activation started the game: " + player.calls());
    check(!StickerplayNative.accessibilityAction(id, "activate"), "Play is gone");
    StickerplayNative.setAccessibilityListener(null);
  }

  // --- helpers ---

  private static boolean stateReached(CustomUnityPlayer player, String state) {
    for (CustomUnityPlayer.Call call : player.calls("RODIROZ_onState"))
      if (call.argument != null && call.argument.contains("\"" + state + "\"")) return true;
    return false;
  }

  private static String hex(int color) {
    return String.format("#%06x", color);
  }

  // A module showing the wall flick's start panel, its Play button at (540, 840).
  private static CustomUnityPlayer wallFlickAtItsStart() {
    CustomUnityPlayer player = newPlayer();
    create(s -> {});
    frames(1);
    StickerplayNative.send("Bridge", "RODIROZ_SetupScene", wallFlickConfiguration());
    framesUntil(() -> stateReached(player, "GameState_Start"), 120);
    frames(5);
    return player;
  }

  private static String wallFlickConfiguration() {
    try {
      String resources = System.getProperty("stickerplay.test.samples");
      return Files.readString(Path.of(resources, "wall_flick", "config.json"))
          .replace("${CONTENT}", "http://127.0.0.1:9");
    } catch (IOException e) {
      throw new AssertionError("sample configuration", e);
    }
  }


  // A YUV_420_888 frame as Android's camera gives it: interleaved chroma, padded rows, each plane
  // its own direct buffer; green above, blue below.
  static void cameraFramesFromJava() {
    newPlayer();
    create(s -> {});
    List<String> camera = new ArrayList<>();
    StickerplayNative.setCameraHost(
        new String[] {"Java front", "Java back"},
        new boolean[] {true, false},
        new StickerplayNative.CameraListener() {
          @Override
          public void onPermissionRequest() {
            camera.add("permission");
            StickerplayNative.answerCameraPermission(true);
          }

          @Override
          public void onStart(String device, int width, int height, int fps) {
            camera.add("start " + device + " " + width + "x" + height);
          }

          @Override
          public void onStop(String device) {
            camera.add("stop " + device);
          }
        });
    frames(1);
    StickerplayNative.send("Bridge", "SCANNER_SetupScene", scannerConfiguration());
    framesUntil(() -> camera.contains("start Java back 640x480"), 120);
    equal("permission", camera.get(0), "the permission was asked first: " + camera);

    final int w = 96, h = 64, stride = 128, cw = w / 2, ch = h / 2;
    java.nio.ByteBuffer y = java.nio.ByteBuffer.allocateDirect(stride * (h - 1) + w);
    // V and U share the interleaved rows; each plane's buffer ends at its own last sample.
    java.nio.ByteBuffer vu = java.nio.ByteBuffer.allocateDirect(stride * (ch - 1) + 2 * cw);
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x) y.put(row * stride + x, (byte) (row < h / 2 ? 145 : 41));
    for (int row = 0; row < ch; ++row)
      for (int x = 0; x < cw; ++x) {
        boolean top = row < ch / 2;
        vu.put(row * stride + 2 * x, (byte) (top ? 34 : 110)); // V
        vu.put(row * stride + 2 * x + 1, (byte) (top ? 54 : 240)); // U
      }
    java.nio.ByteBuffer v = vu.slice(0, vu.capacity() - 1);
    java.nio.ByteBuffer u = vu.slice(1, vu.capacity() - 1);
    check(
        StickerplayNative.pushCameraFrameYuv420(w, h, y, stride, u, v, stride, 2, 0, 1234L),
        "the frame is taken");
    frames(2);
    checkDump("WebcamTextureHandler", "\"textureSize\":[96,64]");
    checkDump("WebcamTextureHandler", "\"cameraWidth\":96,\"cameraHeight\":64");
    // A front camera that mirrors, its sensor turned: the preview turns and flips it back.
    StickerplayNative.setCameraMirrored(true);
    check(
        StickerplayNative.pushCameraFrameYuv420(w, h, y, stride, u, v, stride, 2, 270, 1235L),
        "the turned, mirrored frame is taken");
    frames(2);
    checkDump("WebcamTextureHandler", "\"uvRect\":[1,0,-1,1]");
    checkDump("WebcamTextureHandler", "\"videoAngle\":270,\"mirrored\":true");
    StickerplayNative.setCameraMirrored(false);
    try {
      StickerplayNative.pushCameraFrameYuv420(w, h, y, stride + 1, u, v, stride, 2, 0, 0L);
      throw new AssertionError("a Y plane too small for its stride was taken");
    } catch (IllegalArgumentException expected) {
      check(String.valueOf(expected.getMessage()).contains("y holds"), "why: " + expected);
    }
    try {
      StickerplayNative.pushCameraFrameRgba(2, 2, java.nio.ByteBuffer.allocate(16), 8, 0, 0L);
      throw new AssertionError("a heap buffer was taken");
    } catch (IllegalArgumentException expected) {
      check(String.valueOf(expected.getMessage()).contains("not a direct"), "why: " + expected);
    }
    List<String> reported = new ArrayList<>();
    StickerplayNative.setErrorListener((code, text) -> reported.add(code + " " + text));
    check(
        !StickerplayNative.pushCameraFrameRgba(
            1, 5000, java.nio.ByteBuffer.allocateDirect(4 * 5000), 4, 0, 0L),
        "a frame 5000 pixels high is dropped");
    StickerplayNative.setErrorListener(null);
    equal(
        List.of(
            StickerplayNative.ERROR_BAD_ARGUMENT
                + " camera frame of 1x5000 dropped (sides must be 1..4096)"),
        reported,
        "the error listener hears the dropped frame");
    StickerplayNative.setCameraHost(null, null, null);
    equal("stop Java back", camera.get(camera.size() - 1), "back to the virtual camera");
  }

  static void framesOnlyWhenNeeded() throws Exception {
    create(s -> {});
    for (int i = 0; i < 20 && StickerplayNative.nextFrameSeconds() == 0; ++i) frames(1);
    equal(
        StickerplayNative.NO_FRAME_NEEDED,
        StickerplayNative.nextFrameSeconds(),
        "the start screen asks for nothing");
    List<Thread> woke = new ArrayList<>();
    StickerplayNative.setWakeListener(
        () -> {
          synchronized (woke) {
            woke.add(Thread.currentThread());
          }
        });
    Thread sender = new Thread(() -> StickerplayNative.send("Bridge", "setCountry", "DE"));
    sender.start();
    sender.join();
    StickerplayNative.setWakeListener(null);
    equal(List.of(sender), woke, "the sending thread woke the host, once");
    equal(0.0, StickerplayNative.nextFrameSeconds(), "the command waits for the next frame");
    frames(1);
    check(logs.contains("received: setCountry: DE"), "the frame took the command");
  }

  static void audioIntoJavaArrays() throws Exception {
    newPlayer();
    create(s -> {});
    frames(1);
    float[] block = new float[480 * 2];
    check(!StickerplayNative.renderAudio(block, 480, 2), "nothing attached: nothing rendered");
    check(!StickerplayNative.attachAudioOutput(1000, 2), "a rate too low is refused");
    check(StickerplayNative.attachAudioOutput(48000, 2), "48 kHz stereo");
    java.util.Arrays.fill(block, 1f);
    check(StickerplayNative.renderAudio(block, 480, 2), "rendered");
    for (float sample : block) check(sample == 0f, "silence while nothing plays");
    // The host's audio thread renders while the module's frames run on this one.
    AtomicReference<Throwable> failure = new AtomicReference<>();
    java.util.concurrent.atomic.AtomicInteger blocks = new java.util.concurrent.atomic.AtomicInteger();
    Thread audio =
        new Thread(
            () -> {
              short[] out = new short[256 * 2];
              try {
                while (blocks.get() < 200 && StickerplayNative.renderAudio(out, 256, 2))
                  blocks.incrementAndGet();
              } catch (Throwable t) {
                failure.set(t);
              }
            });
    audio.start();
    while (audio.isAlive()) StickerplayNative.frame(0.005);
    audio.join();
    check(failure.get() == null, "the audio thread: " + failure.get());
    equal(200, blocks.get(), "blocks rendered on the audio thread");
    try {
      StickerplayNative.renderAudio(new float[10], 480, 2);
      throw new AssertionError("a short array was taken");
    } catch (IllegalArgumentException expected) {
      check(String.valueOf(expected.getMessage()).contains("fewer"), "why: " + expected);
    }
    StickerplayNative.detachAudioOutput();
    check(!StickerplayNative.renderAudio(block, 480, 2), "detached: nothing rendered");
  }

  // Each call that writes into a Java array, with one that holds what the caller's channel count
  // asks for but not what the attached count writes: refused, nothing written, the array after it
  // whole (the VM checks the heap under -Xcheck:jni).
  static void shortAudioArrays() {
    newPlayer();
    create(s -> {});
    frames(1);
    check(StickerplayNative.attachAudioOutput(48000, 2), "48 kHz stereo");
    Object[][] calls = {
      {"float", (Runnable) () -> StickerplayNative.renderAudio(new float[1024], 1024, 1)},
      {"short", (Runnable) () -> StickerplayNative.renderAudio(new short[1024], 1024, 1)},
      {"float, one frame", (Runnable) () -> StickerplayNative.renderAudio(new float[1], 1, 1)},
      {"short, one frame", (Runnable) () -> StickerplayNative.renderAudio(new short[1], 1, 1)},
    };
    for (Object[] call : calls) {
      float[] after = new float[64];
      java.util.Arrays.fill(after, 7f);
      try {
        ((Runnable) call[1]).run();
        throw new AssertionError(call[0] + ": the short array was taken");
      } catch (IllegalArgumentException expected) {
        check(String.valueOf(expected.getMessage()).contains("2 attached"), "why: " + expected);
      }
      for (float sample : after) check(sample == 7f, call[0] + ": the next array is whole");
      System.gc();
    }
    float[] mono = new float[2048];
    check(StickerplayNative.renderAudio(mono, 1024, 1), "an array that holds both channels");
    short[] exact = new short[2];
    check(StickerplayNative.renderAudio(exact, 1, 2), "one frame of two channels");
  }

  static void appLifeCycle() {
    newPlayer();
    create(s -> {});
    frames(1);
    check(StickerplayNative.send("Bridge", "setCountry", "DE"), "a send is queued");
    StickerplayNative.pause();
    check(StickerplayNative.isPaused(), "paused");
    String before = StickerplayNative.dump("Bridge");
    frames(3);
    equal(before, StickerplayNative.dump("Bridge"), "the command waits while paused");
    StickerplayNative.resume();
    check(!StickerplayNative.isPaused(), "resumed");
    StickerplayNative.frame(10);
    checkDump("Bridge", "\"country\":\"DE\"");
    StickerplayNative.trimMemory();
    check(!StickerplayNative.setScreenSize(-5, 1920), "width -5 is refused");
    check(!StickerplayNative.setScreenDensity(0), "density 0 is refused");
    check(!StickerplayNative.setSafeAreaInsets(-1, 0, 0, 0), "a negative inset is refused");
    check(StickerplayNative.setScreenSize(1920, 1080), "landscape");
    check(StickerplayNative.setScreenDensity(2.75f), "a density");
    check(StickerplayNative.setSafeAreaInsets(0, 63, 0, 126), "the system bars");
    check(!StickerplayNative.back(), "the start screen has no back button");
    StickerplayNative.touchAt(0, 0, 540, 960, 5_000_000_000L);
    StickerplayNative.touchAt(2, 0, 540, 960, 5_100_000_000L);
    frames(1);
    equal(0.25, StickerplayNative.MAX_FRAME_SECONDS, "the longest step");
    equal(10000, StickerplayNative.MAX_QUEUED_COMMANDS, "the queue's length");
  }

  static void webViewAndShareListeners() {
    newPlayer();
    create(s -> {});
    frames(1);
    List<String> views = new ArrayList<>();
    StickerplayNative.setWebViewListener(
        new StickerplayNative.WebViewListener() {
          @Override
          public void onCreate(int view) {
            views.add("create " + view);
          }

          @Override
          public void onLoad(int view, String url) {
            views.add("load " + view);
          }

          @Override
          public void onPlace(int view, int x, int y, int width, int height) {
            views.add("place " + view);
          }

          @Override
          public void onShow(int view) {}

          @Override
          public void onHide(int view) {}

          @Override
          public void onDestroy(int view) {}
        });
    // Reports for views that never opened are dropped, from any thread.
    StickerplayNative.webViewPageFinished(41, 200, "https://example.com/");
    StickerplayNative.webViewMessage(41, "uniwebview://video_ended");
    StickerplayNative.webViewClosed(41);
    frames(2);
    check(views.isEmpty(), "no view was opened: " + views);
    List<String> shared = new ArrayList<>();
    StickerplayNative.setShareListener(
        (path, mimeType, subject, text) -> {
          shared.add(path + " " + mimeType + " " + subject);
          return true;
        });
    check(shared.isEmpty(), "nothing shared yet");
    StickerplayNative.setWebViewListener(null);
    StickerplayNative.setShareListener(null);
    frames(1);
    check(StickerplayNative.isCreated(), "the module goes on without listeners");
  }

  // One back camera whose permission the user answers with `granted`; it starts and stops as
  // the module asks, with nothing to do here.
  static void useBackCamera(boolean granted) {
    StickerplayNative.setCameraHost(
        new String[] {"back"},
        new boolean[] {false},
        new StickerplayNative.CameraListener() {
          @Override
          public void onPermissionRequest() {
            StickerplayNative.answerCameraPermission(granted);
          }

          @Override
          public void onStart(String device, int width, int height, int fps) {}

          @Override
          public void onStop(String device) {}
        });
  }

  // The scanner without a camera (the host's user refused it) offers the app's settings: its
  // button reaches the host's listener, and nothing does once the listener is gone.
  static void appSettingsListener() {
    newPlayer();
    create(s -> {});
    frames(1);
    List<String> opened = new ArrayList<>();
    StickerplayNative.setAppSettingsListener(() -> opened.add("settings"));
    useBackCamera(false);
    StickerplayNative.send("Bridge", "SCANNER_SetupScene", "{\"collectionId\":\"none\"}");
    frames(30);
    check(StickerplayNative.click("SettingsButton"), "the no-camera screen's settings button");
    check(opened.equals(List.of("settings")), "the listener heard it: " + opened);
    StickerplayNative.setAppSettingsListener(null);
    check(StickerplayNative.click("SettingsButton"), "the settings button again");
    check(opened.size() == 1, "no listener, nothing heard: " + opened);
    StickerplayNative.setCameraHost(null, null, null);
  }

  // The content and a recognition stand-in over HTTPS on 127.0.0.1 with a certificate made for
  // the run; it recognises the audio sticker first, the video sticker after. Through the host's
  // network, the module is given no CA bundle: the app's own trust lets it in.
  static void scanSharesAndPlaysAVideo(boolean hostNetwork) throws Exception {
    scanSharesAndPlaysAVideo(hostNetwork, false);
  }

  // The phone profile: the host's network, the front camera's frames as YUV 4:2:0 with padded
  // rows and interleaved chroma, landscape, turned by 270 degrees and mirrored; the render thread
  // stops at a pause; the surface comes back at another size with a new context; a system touch
  // is cancelled before the taps; the back key closes the audio player.
  static void scanAsAPhone() throws Exception {
    scanSharesAndPlaysAVideo(true, true);
  }

  static final List<int[]> postedSizes = new ArrayList<>();

  static void scanSharesAndPlaysAVideo(boolean hostNetwork, boolean phone) throws Exception {
    Path tls = Files.createTempDirectory("stickerplay-tls");
    Path keys = tls.resolve("server.p12");
    Path pem = tls.resolve("ca.pem");
    String keytool = Path.of(System.getProperty("java.home"), "bin", "keytool").toString();
    String pass = "stickerplay";
    run(keytool, "-genkeypair", "-alias", "server", "-keyalg", "RSA", "-keysize", "2048",
        "-validity", "2", "-dname", "CN=127.0.0.1", "-ext", "SAN=ip:127.0.0.1", "-ext", "BC=ca:true",
        "-keystore", keys.toString(), "-storetype", "PKCS12", "-storepass", pass, "-keypass", pass);
    run(keytool, "-exportcert", "-rfc", "-alias", "server", "-keystore", keys.toString(),
        "-storepass", pass, "-file", pem.toString());
    java.security.KeyStore store = java.security.KeyStore.getInstance("PKCS12");
    try (java.io.InputStream in = Files.newInputStream(keys)) {
      store.load(in, pass.toCharArray());
    }
    javax.net.ssl.KeyManagerFactory kmf =
        javax.net.ssl.KeyManagerFactory.getInstance(
            javax.net.ssl.KeyManagerFactory.getDefaultAlgorithm());
    kmf.init(store, pass.toCharArray());
    javax.net.ssl.SSLContext tlsContext = javax.net.ssl.SSLContext.getInstance("TLS");
    tlsContext.init(kmf.getKeyManagers(), null, null);
    com.sun.net.httpserver.HttpsServer server =
        com.sun.net.httpserver.HttpsServer.create(
            new java.net.InetSocketAddress("127.0.0.1", 0), 0);
    server.setHttpsConfigurator(new com.sun.net.httpserver.HttpsConfigurator(tlsContext));
    Path samples = Path.of(System.getProperty("stickerplay.test.samples"));
    java.util.concurrent.atomic.AtomicInteger searches = new java.util.concurrent.atomic.AtomicInteger();
    server.createContext(
        "/",
        exchange -> {
          byte[] body;
          int status = 200;
          String path = exchange.getRequestURI().getPath();
          if (path.equals("/search")) {
            byte[] posted = exchange.getRequestBody().readAllBytes();
            java.awt.image.BufferedImage picture =
                javax.imageio.ImageIO.read(new java.io.ByteArrayInputStream(posted));
            synchronized (postedSizes) {
              if (picture != null) postedSizes.add(new int[] {picture.getWidth(), picture.getHeight()});
            }
            String id = searches.getAndIncrement() == 0 ? "item-anthem" : "item-goal";
            body = ("[{\"score\":100,\"id\":\"" + id + "\"}]").getBytes("UTF-8");
          } else {
            Path file = samples.resolve(path.substring(1)).normalize();
            if (file.startsWith(samples) && Files.isRegularFile(file)) {
              body = Files.readAllBytes(file);
            } else {
              status = 404;
              body = new byte[0];
            }
          }
          exchange.sendResponseHeaders(status, body.length == 0 ? -1 : body.length);
          try (java.io.OutputStream out = exchange.getResponseBody()) {
            out.write(body);
          }
        });
    server.start();
    String base = "https://127.0.0.1:" + server.getAddress().getPort();
    HttpUrlConnectionTransport network = hostNetwork ? new HttpUrlConnectionTransport(trusting(pem)) : null;
    try {
      newPlayer();
      create(
          s -> {
            s.platform = "android";
            s.recognitionEndpoint = base;
            if (!hostNetwork) s.caBundle = pem.toString();
            s.sampleContentBase = base;
          });
      if (network != null) StickerplayNative.setHttpTransport(network);
      useBackCamera(true);
      List<String> views = new ArrayList<>();
      StickerplayNative.setWebViewListener(
          new StickerplayNative.WebViewListener() {
            @Override
            public void onCreate(int view) {
              views.add("create " + view);
            }

            @Override
            public void onLoad(int view, String url) {
              views.add("load " + view + " " + url.substring(url.lastIndexOf('/') + 1));
              StickerplayNative.webViewPageFinished(view, 200, url);
            }

            @Override
            public void onPlace(int view, int x, int y, int width, int height) {
              views.add("place " + view + " " + x + " " + y + " " + width + " " + height);
            }

            @Override
            public void onShow(int view) {
              views.add("show " + view);
            }

            @Override
            public void onHide(int view) {
              views.add("hide " + view);
            }

            @Override
            public void onDestroy(int view) {
              views.add("destroy " + view);
            }
          });
      List<String> shared = new ArrayList<>();
      StickerplayNative.setShareListener(
          (path, mimeType, subject, text) -> {
            shared.add(path.substring(path.lastIndexOf('/') + 1) + " " + mimeType);
            return true;
          });
      java.nio.ByteBuffer rgba = java.nio.ByteBuffer.allocateDirect(64 * 48 * 4);
      // A landscape sensor frame, 96 x 64, rows 128 bytes apart, V and U interleaved.
      final int w = 96, h = 64, stride = 128;
      java.nio.ByteBuffer y = java.nio.ByteBuffer.allocateDirect(stride * (h - 1) + w);
      java.nio.ByteBuffer vu = java.nio.ByteBuffer.allocateDirect(stride * (h / 2 - 1) + w);
      for (int i = 0; i < y.capacity(); ++i) y.put(i, (byte) (i % stride < w / 2 ? 200 : 60));
      for (int i = 0; i < vu.capacity(); ++i) vu.put(i, (byte) 128);
      java.nio.ByteBuffer v = vu.slice(0, vu.capacity() - 1);
      java.nio.ByteBuffer u = vu.slice(1, vu.capacity() - 1);
      if (phone) StickerplayNative.setCameraMirrored(true);
      BooleanSupplier pushed =
          phone
              ? () -> StickerplayNative.pushCameraFrameYuv420(w, h, y, stride, u, v, stride, 2, 270, 0L)
              : () -> StickerplayNative.pushCameraFrameRgba(64, 48, rgba, 64 * 4, 0, 0L);
      synchronized (postedSizes) {
        postedSizes.clear();
      }
      frames(1);
      StickerplayNative.send(
          "Bridge",
          "SCANNER_SetupScene",
          Files.readString(samples.resolve("scanner/config.json")).replace("${CONTENT}", base));
      liveUntil(() -> pushed.getAsBoolean() && loggedContaining("Setting state: ScannerState_Start"));
      frames(3);
      if (phone) {
        // The app goes to the background: no frames run until it is back, with a surface of
        // another size and a new GL context; a touch the system takes is cancelled.
        StickerplayNative.pause();
        Thread.sleep(50);
        StickerplayNative.resume();
        check(StickerplayNative.setScreenSize(1200, 1920), "the new surface's size");
        StickerplayNative.glContextLost();
        StickerplayNative.touch(0, 5, 540, 300);
        StickerplayNative.touch(3, 5, 540, 300);
        frames(2);
      }
      check(StickerplayNative.click("ScanButton"), "the scan button");
      liveUntil(() -> pushed.getAsBoolean() && loggedContaining("GetAudioClip: audio clip has been set"));
      check(StickerplayNative.click("ShareButton"), "the share button");
      liveUntil(() -> !shared.isEmpty());
      equal("anthem.mp3 audio/mpeg", shared.get(0), "the shared clip");
      if (phone) {
        check(StickerplayNative.back(), "the back key closes the player");
        frames(1);
      } else {
        check(StickerplayNative.click("CloseAudioButton"), "the player's close button");
      }
      liveUntil(() -> pushed.getAsBoolean() && loggedContaining("from state: ScannerState_PlayAudio"));
      frames(3);
      check(StickerplayNative.click("ScanButton"), "the scan button again");
      liveUntil(() -> pushed.getAsBoolean() && views.contains("show 1"));
      equal("create 1", views.get(0), "the view is made first: " + views);
      equal("load 1 goal.html", views.get(1), "then its page: " + views);
      if (phone) // laid out on the new surface
        check(views.get(2).startsWith("place 1 "), "then placed: " + views);
      else
        equal("place 1 30 240 1020 1280", views.get(2), "in the player's frame: " + views);
      StickerplayNative.webViewMessage(1, "uniwebview://video_ended");
      liveUntil(() -> views.contains("destroy 1"));
      frames(1);
      check(
          loggedContaining("Setting state: ScannerState_Start from state: ScannerState_PlayVideo"),
          "back at the start");
      if (network != null)
        check(network.started.get() >= 3, "the searches and the clip went to the host's network");
      if (phone) {
        synchronized (postedSizes) {
          // Upright, the 96 x 64 sensor frame is 64 x 96; never posted sideways. (A try before
          // the first frame posts the black picture the camera starts with.)
          boolean upright = false;
          for (int[] size : postedSizes) {
            check(!(size[0] == 96 && size[1] == 64), "a picture posted sideways");
            upright = upright || (size[0] == 64 && size[1] == 96);
          }
          check(upright, "a picture posted upright, 64 x 96");
        }
      }
    } finally {
      StickerplayNative.setCameraHost(null, null, null);
      StickerplayNative.setWebViewListener(null);
      StickerplayNative.setShareListener(null);
      if (network != null) {
        StickerplayNative.setHttpTransport(null);
        network.close();
      }
      server.stop(0);
      removeTree(tls);
    }
  }

  // What an app's network security config does for its own certificate.
  private static javax.net.ssl.SSLSocketFactory trusting(Path pem) throws Exception {
    java.security.cert.Certificate certificate;
    try (java.io.InputStream in = Files.newInputStream(pem)) {
      certificate = java.security.cert.CertificateFactory.getInstance("X.509").generateCertificate(in);
    }
    java.security.KeyStore trusted = java.security.KeyStore.getInstance(java.security.KeyStore.getDefaultType());
    trusted.load(null, null);
    trusted.setCertificateEntry("stand-in", certificate);
    javax.net.ssl.TrustManagerFactory tmf =
        javax.net.ssl.TrustManagerFactory.getInstance(
            javax.net.ssl.TrustManagerFactory.getDefaultAlgorithm());
    tmf.init(trusted);
    javax.net.ssl.SSLContext context = javax.net.ssl.SSLContext.getInstance("TLS");
    context.init(null, tmf.getTrustManagers(), null);
    return context.getSocketFactory();
  }

  private static void run(String... command) throws Exception {
    Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
    String out = new String(p.getInputStream().readAllBytes(), "UTF-8");
    check(p.waitFor() == 0, String.join(" ", command) + ": " + out);
  }

  // Frames paced to the wall clock, for answers that come over the network; 20 s at most.
  private static void liveUntil(BooleanSupplier condition) throws InterruptedException {
    long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
    while (!condition.getAsBoolean()) {
      check(System.nanoTime() < deadline, "timed out; errors: " + errors);
      StickerplayNative.frame(DT);
      Thread.sleep(5);
    }
  }

  private static String scannerConfiguration() {
    try {
      String resources = System.getProperty("stickerplay.test.samples");
      return Files.readString(Path.of(resources, "scanner", "config.json"))
          .replace("${CONTENT}", "http://127.0.0.1:9");
    } catch (IOException e) {
      throw new AssertionError("sample configuration", e);
    }
  }

  private static void reset() {
    synchronized (logs) {
      logs.clear();
      errors.clear();
    }
    CustomUnityPlayer.setInstance(null);
    CustomUnityPlayer.resetGetInstanceCalls();
  }

  private static CustomUnityPlayer newPlayer() {
    CustomUnityPlayer player = new CustomUnityPlayer();
    CustomUnityPlayer.setInstance(player);
    return player;
  }

  private static void create(Consumer<StickerplaySettings> edit) {
    StickerplaySettings s = new StickerplaySettings();
    s.dataFolder = dataFolder.toString();
    s.developmentBuild = true;
    s.randomSeed = 7L;
    edit.accept(s);
    StickerplayNative.create(s);
  }

  private static String diceFootballConfiguration() {
    try {
      String resources = System.getProperty("stickerplay.test.samples");
      return Files.readString(Path.of(resources, "dice_football", "collection.json"))
          .replace("${CONTENT}", "http://127.0.0.1:9");
    } catch (IOException e) {
      throw new AssertionError("sample configuration", e);
    }
  }

  private static void requireController(String name) {
    if (StickerplayNative.dump(name) == null)
      throw new Skip("the scene has no " + name + " yet; run again once it is built");
  }

  private static void frames(int n) {
    for (int i = 0; i < n; ++i) StickerplayNative.frame(DT);
  }

  private static void framesUntil(BooleanSupplier condition, int maxFrames) {
    for (int i = 0; i < maxFrames && !condition.getAsBoolean(); ++i) StickerplayNative.frame(DT);
    check(condition.getAsBoolean(), "condition not met within " + maxFrames + " frames");
  }

  private static void waitFor(BooleanSupplier condition, String what) throws InterruptedException {
    long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
    while (!condition.getAsBoolean()) {
      check(System.nanoTime() < deadline, "timed out waiting for " + what);
      Thread.sleep(5);
    }
  }

  private static boolean loggedContaining(String part) {
    synchronized (logs) {
      for (String line : logs) if (line.contains(part)) return true;
      return false;
    }
  }

  private static boolean logged(String line) {
    synchronized (logs) {
      return logs.contains(line);
    }
  }

  private static int errorCount() {
    synchronized (logs) {
      return errors.size();
    }
  }

  private static void checkLogged(String line) {
    check(logged(line), "log line \"" + line + "\"");
  }

  private static void checkError(String line) {
    synchronized (logs) {
      check(errors.contains(line), "error line \"" + line + "\" in " + errors);
    }
  }

  private static void checkDump(String path, String part) {
    String json = StickerplayNative.dump(path);
    check(json != null && json.contains(part), "dump of " + path + " holds " + part + ": " + json);
  }

  private static String outcome(Runnable call) {
    try {
      call.run();
      return "ran";
    } catch (IllegalStateException e) {
      return "refused";
    }
  }

  private static void expectThrows(Class<? extends Throwable> type, Runnable call, String what) {
    try {
      call.run();
    } catch (Throwable t) {
      if (type.isInstance(t)) return;
      throw new AssertionError(what + ": expected " + type.getName() + ", got " + t, t);
    }
    throw new AssertionError(what + ": expected " + type.getName());
  }

  private static void check(boolean condition, String what) {
    if (!condition) throw new AssertionError(what);
  }

  private static void equal(Object expected, Object actual, String what) {
    if (!expected.equals(actual))
      throw new AssertionError(what + ": expected <" + expected + "> but was <" + actual + ">");
  }

  private static void dumpLogs() {
    synchronized (logs) {
      for (String l : logs) System.out.println("    log: " + l);
      for (String e : errors) System.out.println("    error: " + e);
    }
  }
}
