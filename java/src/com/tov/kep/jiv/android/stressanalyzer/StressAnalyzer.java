package com.tov.kep.jiv.android.stressanalyzer;

/**
 * Momentary stress from RR intervals (milliseconds between heart beats), computed by the native
 * library {@code lib_stressanalyzer_v03_jni}.
 *
 * <p>The library holds one analyzer for the whole process; every method acts on it. Any thread may
 * call any method: the library serialises the native methods on a lock of its own, so calls never
 * overlap inside the analyzer.
 *
 * <p>A measurement: {@link #initializeStressAnalyzer} with a window, {@link #addRRInterval} for
 * each beat, then {@link #calcStressScore} and {@link #getCalculatedStressIndex}.
 */
public final class StressAnalyzer {
  /** Name for {@link System#loadLibrary}: the file is {@code lib_stressanalyzer_v03_jni.so}. */
  public static final String LIBRARY_NAME = "_stressanalyzer_v03_jni";

  /**
   * System property naming the library file by absolute path, for use outside Android; when it is
   * unset the library is found by {@link #LIBRARY_NAME} on the library path.
   */
  public static final String LIBRARY_PATH_PROPERTY = "kep.stressanalyzer.library";

  /** Window in force after loading, in ms. */
  public static final int DEFAULT_WINDOW_MS = 30000;

  /** Shortest plausible RR interval in ms, accepted. */
  public static final int MIN_RR_INTERVAL_MS = 350;

  /** Longest plausible RR interval in ms, accepted. */
  public static final int MAX_RR_INTERVAL_MS = 1550;

  /** {@link #addRRInterval}: the interval is implausible and was not stored. */
  public static final int REJECTED = -1;

  /** {@link #calcStressScore}: fewer than three intervals are stored, no score exists. */
  public static final double NO_SCORE = 9999.0;

  /** {@link #getCalculatedStressIndex}: no valid score. */
  public static final int NO_VALID_SCORE = -3;

  /** {@link #getCalculatedStressIndex}: the score's magnitude is 9999 or more. */
  public static final int SCORE_OUT_OF_RANGE = 0;

  /** Norm database selector: the default KEP norms, six age bands. Any value but 1 selects it. */
  public static final int DB_KEP = 0;

  /** Norm database selector: the HeartMath norms, eight age bands. */
  public static final int DB_HEARTMATH = 1;

  /** Set number of the built-in demonstration series of 35 intervals. */
  public static final int DEMO_SET = 0;

  static {
    loadLibrary();
  }

  /**
   * Loads the native library by {@link #LIBRARY_PATH_PROPERTY} or {@link #LIBRARY_NAME}: for every
   * class of this package with native methods. Loading it again is a no-op.
   */
  static void loadLibrary() {
    String path = System.getProperty(LIBRARY_PATH_PROPERTY);
    if (path == null || path.isEmpty()) {
      System.loadLibrary(LIBRARY_NAME);
    } else {
      System.load(path);
    }
  }

  private StressAnalyzer() {}

  /**
   * Starts a new measurement: empties the series and sets the window, after which every accepted
   * interval is followed by an outlier pass while the total stays at or above it.
   *
   * @param windowMs window in ms; any value, 0 or below filters after every interval
   */
  public static synchronized native void initializeStressAnalyzer(int windowMs);

  /**
   * Adds one RR interval.
   *
   * @param rriMs interval in ms; plausible from 350 to 1550, negative values are rejected
   * @return the total in ms of the stored intervals after any outlier removal, or {@link #REJECTED}
   */
  public static synchronized native int addRRInterval(int rriMs);

  /**
   * Computes the stress score of the stored intervals.
   *
   * @param age age in years, any value
   * @param dbType {@link #DB_HEARTMATH} or {@link #DB_KEP}; every value but 1 selects the KEP norms
   * @return the score in [-3, 3], higher meaning more stress, or {@link #NO_SCORE}
   */
  public static synchronized native double calcStressScore(int age, int dbType);

  /**
   * Band of the last computed score: 1 (below -2) to 5 (2 and above), {@link #NO_VALID_SCORE} if
   * that computation found fewer than three intervals or an interval has been accepted or the
   * analyzer initialized since, {@link #SCORE_OUT_OF_RANGE} for a score of magnitude 9999 or more.
   */
  public static synchronized native int getCalculatedStressIndex();

  /**
   * Feeds every RR interval of one Bluetooth Heart Rate Measurement value through {@link
   * #addRRInterval}, in order, in ms as {@link HeartRateMeasurement#getRRIntervalsMs} gives them.
   * A malformed value feeds nothing. The intervals of one value reach the analyzer one after the
   * other, with no call through this class in between.
   *
   * @param value the characteristic value as a notification delivers it
   * @return the result of the last {@link #addRRInterval}, or {@link #REJECTED} if the value
   *     carries no RR interval
   * @throws NullPointerException if {@code value} is null
   * @throws IllegalArgumentException if the value is malformed: see {@link
   *     HeartRateMeasurement#parse}
   */
  public static synchronized int addHeartRateMeasurement(byte[] value) {
    int result = REJECTED;
    for (int rriMs : HeartRateMeasurement.parse(value).getRRIntervalsMs()) {
      result = addRRInterval(rriMs);
    }
    return result;
  }

  /**
   * Feeds the built-in demonstration series {@link #DEMO_SET} through {@link #addRRInterval},
   * without resetting; other set numbers feed nothing.
   *
   * @return always 0
   */
  public static synchronized native int addDummyData(int set);
}
