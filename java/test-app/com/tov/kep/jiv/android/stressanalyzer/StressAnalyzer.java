package com.tov.kep.jiv.android.stressanalyzer;

/**
 * An application's own declaration of the class, with per-instance native methods. The library
 * ignores the object, so every instance drives the library's one analyzer.
 */
public class StressAnalyzer {
  static {
    System.loadLibrary("_stressanalyzer_v03_jni");
  }

  public native void initializeStressAnalyzer(int windowMs);

  public native int addRRInterval(int rriMs);

  public native double calcStressScore(int age, int dbType);

  public native int getCalculatedStressIndex();

  public native int addDummyData(int set);
}
