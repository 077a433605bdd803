package com.tov.kep.jiv.android.stressanalyzer;

/**
 * A live monitor: HRV measures, the stress score and (optionally) the spectrum over a sliding time
 * window of the last accepted RR intervals, updated with every beat at a cost that does not grow
 * with the window. Computed by the native library {@code lib_stressanalyzer_v03_jni}, the library
 * of {@link StressAnalyzer}, whose one analyzer it leaves alone.
 *
 * <p>Each monitor is independent of the others. A value is accepted from 350 to 1550 ms; every
 * value takes its time, rejected ones too (a negative one none), and after a value at time t the
 * window holds the accepted intervals that ended in (t - window, t]. The figures are those of the
 * batch HRV measures and of a fresh analyzer fed the window's intervals.
 *
 * <p>Any thread may call any method: each monitor serialises its calls on a lock of its own. After
 * {@link #close} every method but {@code close} throws {@link IllegalStateException}.
 *
 * <p><b>{@link #close} is required.</b> A monitor holds native memory that the garbage collector
 * does not see (some 140 KB with the default window and the spectrum, about 4 MB with a 24 h
 * window), so use it in try-with-resources or close it when done. A monitor that becomes
 * unreachable unclosed is released by a cleaner some time after a collection notices it ({@code
 * java.lang.ref.Cleaner} where the platform has it, from Java 9 and Android API 33; a phantom
 * reference queue and a daemon thread of this library's elsewhere): a safety net, not a way to
 * manage the memory, since a collection may not come before the native heap runs out.
 */
public final class StressMonitor implements AutoCloseable {
  /** Window of {@link #StressMonitor(long, int, int, boolean)} unless another is given: 5 min. */
  public static final long DEFAULT_WINDOW_MS = 300_000L;

  /** Shortest window, 10 s. */
  public static final long MIN_WINDOW_MS = 10_000L;

  /** Longest window, 24 h. */
  public static final long MAX_WINDOW_MS = 86_400_000L;

  /** {@link #addRRInterval}: the value is implausible and not in the window; it took its time. */
  public static final int REJECTED = StressAnalyzer.REJECTED;

  // The figures as the library hands them over, in this order (EcgStream's too).
  static final int FIGURE_COUNT = 25;

  static {
    StressAnalyzer.loadLibrary();
  }

  // The native monitor and the lock of every call on it; the cleaner's action refers to it, never
  // to this object, so that an unclosed monitor can become unreachable.
  private final NativeHandle state;

  /**
   * A monitor with the default window, age 35, the KEP norms and the spectrum on.
   *
   * @throws OutOfMemoryError if the native monitor cannot be allocated
   */
  public StressMonitor() {
    this(DEFAULT_WINDOW_MS, 35, StressAnalyzer.DB_KEP, true);
  }

  /**
   * A new monitor.
   *
   * @param windowMs the window in ms, {@link #MIN_WINDOW_MS} to {@link #MAX_WINDOW_MS}
   * @param age age in years, any value
   * @param db {@link StressAnalyzer#DB_HEARTMATH} or {@link StressAnalyzer#DB_KEP}, as {@link
   *     StressAnalyzer#calcStressScore} takes it
   * @param spectrum whether to form the spectral measures and the coherence (about 20 us a beat)
   * @throws IllegalArgumentException if the window is out of range
   * @throws OutOfMemoryError if the native monitor cannot be allocated
   */
  public StressMonitor(long windowMs, int age, int db, boolean spectrum) {
    this(windowMs, age, db, spectrum, NativeCleaner.DEFAULT);
  }

  // With the cleaner to release it if it is never closed.
  StressMonitor(long windowMs, int age, int db, boolean spectrum, NativeCleaner.Registrar cleaner) {
    checkWindow(windowMs);
    long handle = nativeCreate(windowMs, age, db, spectrum);
    if (handle == 0) {
      throw new OutOfMemoryError("no room for a monitor of a " + windowMs + " ms window");
    }
    state = NativeHandle.own(
        this, handle, "the StressMonitor is closed", StressMonitor::nativeDestroy, cleaner);
  }

  /**
   * The check of a monitor's window, here and in {@link EcgStream}.
   *
   * @throws IllegalArgumentException if the window is out of range
   */
  static void checkWindow(long windowMs) {
    if (windowMs < MIN_WINDOW_MS || windowMs > MAX_WINDOW_MS) {
      throw new IllegalArgumentException(
          "window of " + windowMs + " ms: from " + MIN_WINDOW_MS + " to " + MAX_WINDOW_MS);
    }
  }

  /**
   * Adds one value.
   *
   * @param rriMs value in ms; accepted from 350 to 1550, a negative one takes no time
   * @return the covered time of the window in ms after it, or {@link #REJECTED}
   * @throws IllegalStateException if the monitor is closed
   */
  public int addRRInterval(int rriMs) {
    synchronized (state) {
      return nativeAdd(state.open(), rriMs);
    }
  }

  /**
   * Adds every RR interval of one Bluetooth Heart Rate Measurement value, in order, in ms as
   * {@link HeartRateMeasurement#getRRIntervalsMs} gives them, with no other call on this monitor
   * in between. A malformed value adds nothing.
   *
   * @param value the characteristic value as a notification delivers it
   * @return the result of the last {@link #addRRInterval}, or {@link #REJECTED} if the value
   *     carries no RR interval
   * @throws NullPointerException if {@code value} is null
   * @throws IllegalArgumentException if the value is malformed: see {@link
   *     HeartRateMeasurement#parse}
   * @throws IllegalStateException if the monitor is closed
   */
  public int addHeartRateMeasurement(byte[] value) {
    int[] intervals = HeartRateMeasurement.parse(value).getRRIntervalsMs();
    synchronized (state) {
      long monitor = state.open();
      int result = REJECTED;
      for (int rriMs : intervals) {
        result = nativeAdd(monitor, rriMs);
      }
      return result;
    }
  }

  /**
   * The figures over the window after the last value.
   *
   * @throws IllegalStateException if the monitor is closed
   */
  public Figures current() {
    double[] figures = new double[FIGURE_COUNT];
    long timeMs;
    synchronized (state) {
      nativeRead(state.open(), figures);
      timeMs = nativeTimeMs(state.open());
    }
    return new Figures(figures, timeMs);
  }

  /**
   * Empties the window and sets the time back to 0; the settings stay.
   *
   * @throws IllegalStateException if the monitor is closed
   */
  public void reset() {
    synchronized (state) {
      nativeReset(state.open());
    }
  }

  /** Releases the native monitor. Closing a closed monitor does nothing. */
  @Override
  public void close() {
    state.close();
  }

  /** Native monitors created and not yet released, in this process: for tests. */
  static long liveNativeMonitors() {
    return nativeLiveCount();
  }

  /**
   * The figures of one moment, immutable. A figure that does not exist is NaN: every HRV measure
   * below 3 intervals, the spectral ones below 120 s of the window's span (VLF below 300 s), the
   * coherence below 60 s, the spectral ones and the coherence with the spectrum off, the scores
   * below 3 intervals.
   */
  public static final class Figures {
    private final double[] values;

    private final long timeMs; // exact: a double holds every integer only up to 2^53

    Figures(double[] values, long timeMs) {
      this.values = values;
      this.timeMs = timeMs;
    }

    /** The time of every value so far in ms, exact. */
    public long getTimeMs() {
      return timeMs;
    }

    /** Intervals in the window. */
    public int getCount() {
      return (int) values[1];
    }

    /** Their sum in ms. */
    public long getCoveredMs() {
      return (long) values[2];
    }

    /** Covered time over the window; a little above 1 when the first began before t - window. */
    public double getCoverage() {
      return values[3];
    }

    public double getMeanRrMs() {
      return values[4];
    }

    public double getSdnnMs() {
      return values[5];
    }

    /** RMSSD of the window's intervals in ms (the sliding rows' window.rmssd_ms). */
    public double getRmssdMs() {
      return values[6];
    }

    public double getSdsdMs() {
      return values[7];
    }

    public double getPnn50Pct() {
      return values[8];
    }

    public double getPnn20Pct() {
      return values[9];
    }

    public double getMeanHrBpm() {
      return values[10];
    }

    public double getSd1Ms() {
      return values[11];
    }

    public double getSd2Ms() {
      return values[12];
    }

    /** The stress score, clamped to [-3, 3]. */
    public double getScore() {
      return values[13];
    }

    /** The score before clamping. */
    public double getRawScore() {
      return values[14];
    }

    /** 1 to 5 as {@link StressAnalyzer#getCalculatedStressIndex}; {@code NO_VALID_SCORE} without. */
    public int getIndex() {
      return (int) values[15];
    }

    public double getVlfMs2() {
      return values[16];
    }

    public double getLfMs2() {
      return values[17];
    }

    public double getHfMs2() {
      return values[18];
    }

    public double getLfNu() {
      return values[19];
    }

    public double getHfNu() {
      return values[20];
    }

    public double getLfHf() {
      return values[21];
    }

    public double getLfPeakHz() {
      return values[22];
    }

    public double getHfPeakHz() {
      return values[23];
    }

    /** (peak / (total - peak))^2 of the spectrum: the published squared ratio. */
    public double getCoherence() {
      return values[24];
    }
  }

  private static native long nativeCreate(long windowMs, int age, int db, boolean spectrum);

  private static native void nativeDestroy(long handle);

  private static native int nativeAdd(long handle, int valueMs);

  private static native void nativeReset(long handle);

  private static native void nativeRead(long handle, double[] figures);

  private static native long nativeTimeMs(long handle);

  private static native long nativeLiveCount();
}
