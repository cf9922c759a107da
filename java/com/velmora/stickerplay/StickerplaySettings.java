package com.velmora.stickerplay;

/** What a module is created with. A null text takes the module's default. */
public final class StickerplaySettings {
  /** Required: the persistent data folder (picture cache, preferences, shared files). */
  public String dataFolder;
  /** Null: the resources packaged into the library. */
  public String resourcesFolder;
  /** "android" on a device; "linux-editor", "osx-editor" or "windows-editor" on a desktop. */
  public String platform = "android";
  /** Keeps the module's log on after it has started. */
  public boolean developmentBuild;
  /** Base address of the built-in sample content. */
  public String sampleContentBase;
  /** Base address of the image-recognition service. */
  public String recognitionEndpoint;
  /** Extra CA certificates (a PEM file) for HTTPS. */
  public String caBundle;
  /** Null: seeded from the clock. */
  public Long randomSeed;
  public int screenWidth = 1080;
  public int screenHeight = 1920;
  /** The system's text size (Configuration.fontScale), taken within 1.0 to 2.0. */
  public float textScale = 1.0f;
  /** The system asks for less motion (animator duration scale 0, or "remove animations"). */
  public boolean reducedMotion;
}
