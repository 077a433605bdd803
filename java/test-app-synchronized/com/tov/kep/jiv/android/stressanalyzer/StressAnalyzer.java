package com.tov.kep.jiv.android.stressanalyzer;

/**
 * An application's own declaration of the class with {@code synchronized} instance methods. Each
 * instance locks only itself, so instances used from different threads call the library at once.
 */
public class StressAnalyzer {
  static {
    System.loadLibrary("_stressanalyzer_v03_jni");
  }

  public synchronized native void initializeStressAnalyzer(int windowMs);

  public synchronized native int addRRInterval(int rriMs);

  public synchronized native double calcStressScore(int age, int dbType);

  public synchronized native int getCalculatedStressIndex();

  public synchronized native int addDummyData(int set);
}
