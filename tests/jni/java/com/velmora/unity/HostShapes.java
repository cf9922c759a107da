package com.velmora.unity;

/** Host classes whose getInstance a module cannot use, each in its own way. */
public final class HostShapes {
  private HostShapes() {}

  public static final class IntInstance {
    public static int getInstance() {
      return 1;
    }
  }

  public static final class InstanceMethod {
    public Object getInstance() {
      return this;
    }
  }

  public static final class NoInstance {}

  public static final class ThrowingInstance {
    public static Object getInstance() {
      throw new IllegalStateException("no player yet");
    }
  }
}
