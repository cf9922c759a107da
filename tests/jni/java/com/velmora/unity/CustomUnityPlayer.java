package com.velmora.unity;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * A host as an Android app provides it: the module finds this class by name, asks "getInstance"
 * for the bridge object and calls its void methods. This one records every call.
 */
public class CustomUnityPlayer {
  /** One call the module delivered; {@code argument} is null for a call without argument. */
  public static final class Call {
    public final String method;
    public final String argument;
    public final String thread;

    Call(String method, String argument, String thread) {
      this.method = method;
      this.argument = argument;
      this.thread = thread;
    }

    @Override
    public String toString() {
      return argument == null ? method : method + " " + argument;
    }
  }

  /** What a host method does besides being recorded. */
  public interface Reaction {
    void run();
  }

  private static volatile CustomUnityPlayer instance;
  private static int getInstanceCalls;

  private final List<Call> calls = new ArrayList<>();
  private final Map<String, RuntimeException> failures = new ConcurrentHashMap<>();
  private final Map<String, Reaction> reactions = new ConcurrentHashMap<>();

  /** Null until the host has made its player, as on a device right after launch. */
  public static CustomUnityPlayer getInstance() {
    synchronized (CustomUnityPlayer.class) {
      ++getInstanceCalls;
    }
    return instance;
  }

  public static void setInstance(CustomUnityPlayer player) {
    instance = player;
  }

  public static synchronized int getInstanceCalls() {
    return getInstanceCalls;
  }

  public static synchronized void resetGetInstanceCalls() {
    getInstanceCalls = 0;
  }

  /** The method is recorded, then throws this. */
  public void failOn(String method, RuntimeException failure) {
    failures.put(method, failure);
  }

  public void reactOn(String method, Reaction reaction) {
    reactions.put(method, reaction);
  }

  public synchronized List<Call> calls() {
    return new ArrayList<>(calls);
  }

  public synchronized List<Call> calls(String method) {
    List<Call> out = new ArrayList<>();
    for (Call c : calls) if (c.method.equals(method)) out.add(c);
    return out;
  }

  private void record(String method, String argument) {
    synchronized (this) {
      calls.add(new Call(method, argument, Thread.currentThread().getName()));
    }
    Reaction reaction = reactions.get(method);
    if (reaction != null) reaction.run();
    RuntimeException failure = failures.get(method);
    if (failure != null) throw failure;
  }

  public void unityIsReady() {
    record("unityIsReady", null);
  }

  public void onAnalytics(String json) {
    record("onAnalytics", json);
  }

  public void RODIROZ_onState(String state) {
    record("RODIROZ_onState", state);
  }

  public void RODIROZ_onShowHighScore() {
    record("RODIROZ_onShowHighScore", null);
  }

  public void ZORUZAVEDEVIDE_onState(String state) {
    record("ZORUZAVEDEVIDE_onState", state);
  }

  public void ZORUZAVEDEVIDE_onShowInstructions(String url) {
    record("ZORUZAVEDEVIDE_onShowInstructions", url);
  }

  public void SCANNER_onState(String state) {
    record("SCANNER_onState", state);
  }

  public void SCANNER_onShowWebContent(String url) {
    record("SCANNER_onShowWebContent", url);
  }
}
