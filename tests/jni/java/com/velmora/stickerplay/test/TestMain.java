package com.velmora.stickerplay.test;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.ArrayList;
import java.util.List;

/**
 * Runs the module tests in a class loader of their own, as an Android app's classes live apart
 * from the system's: the system class loader sees this launcher only.
 */
public final class TestMain {
  public static void main(String[] args) throws Exception {
    List<URL> urls = new ArrayList<>();
    for (String path : System.getProperty("stickerplay.test.classpath").split(File.pathSeparator))
      urls.add(new File(path).toURI().toURL());
    try (URLClassLoader app =
        new URLClassLoader("app", urls.toArray(new URL[0]), ClassLoader.getPlatformClassLoader())) {
      Class<?> tests = Class.forName("com.velmora.stickerplay.test.ModuleTests", true, app);
      tests.getMethod("main", String[].class).invoke(null, (Object) args);
    }
  }
}
