package com.tov.kep.jiv.android.stressanalyzer;

/**
 * A chest strap's raw ECG, live: the notifications of its measurement service's data
 * characteristic in, and after each one what became final: the beats found in the signal, their
 * intervals and a live monitor's figures after each, and the breaks of the stream. Computed by the
 * native library {@code lib_stressanalyzer_v03_jni} (the pipeline of the page and of Python).
 *
 * <p>Each frame's samples are timed from the frames' time stamps (the strap's real rate, about
 * 130.16 Hz, not the nominal 130); the beats are found by the streaming R-peak detector, each
 * reported once its decision is final (within about 2.5 s of the beat), and timed to a fraction
 * of a sample; an interval is two beats' difference in whole ms. A frame lost on the way (a gap)
 * or a time stamp going back breaks the stream: no beat is found and no interval formed across
 * it, and the time it took is left out before the next interval. The monitor is that of {@link
 * StressMonitor}: the same figures for the same intervals.
 *
 * <p>{@link Update#getSavedRows} gives the frame's samples as rows of a saved stream (after {@link
 * #SAVED_STREAM_HEADER}): such a file, read back and analysed by the library's batch path, gives
 * the same beats and figures.
 *
 * <p>Any thread may call any method: each stream serialises its calls on a lock of its own. After
 * {@link #close} every method but {@code close} throws {@link IllegalStateException}. <b>{@link
 * #close} is required</b> (native memory the garbage collector does not see); an unclosed stream
 * that becomes unreachable is released by a cleaner, as a {@link StressMonitor} is.
 */
public final class EcgStream implements AutoCloseable {
  static {
    StressAnalyzer.loadLibrary();
  }

  /** The first line of a saved stream; each update's {@link Update#getSavedRows} follow it. */
  public static final String SAVED_STREAM_HEADER = nativeSavedStreamHeader();

  private final NativeHandle state;

  /** A stream whose monitor has the default window, age 35, the KEP norms and the spectrum on. */
  public EcgStream() {
    this(StressMonitor.DEFAULT_WINDOW_MS, 35, StressAnalyzer.DB_KEP, true);
  }

  /**
   * A new stream, for a strap started with {@link PmdEcgFrame#startEcgCommand()}.
   *
   * @param windowMs the monitor's window in ms, {@link StressMonitor#MIN_WINDOW_MS} to {@link
   *     StressMonitor#MAX_WINDOW_MS}
   * @param age age in years, any value
   * @param db {@link StressAnalyzer#DB_HEARTMATH} or {@link StressAnalyzer#DB_KEP}
   * @param spectrum whether the monitor forms the spectral measures and the coherence
   * @throws IllegalArgumentException if the window is out of range
   * @throws OutOfMemoryError if the native stream cannot be allocated
   */
  public EcgStream(long windowMs, int age, int db, boolean spectrum) {
    StressMonitor.checkWindow(windowMs);
    long handle = nativeCreate(windowMs, age, db, spectrum);
    if (handle == 0) {
      throw new OutOfMemoryError("no room for an ECG stream");
    }
    state =
        NativeHandle.own(
            this,
            handle,
            "the EcgStream is closed",
            EcgStream::nativeDestroy,
            NativeCleaner.DEFAULT);
  }

  /**
   * Takes one notification's value. A frame that cannot be used (a delta-compressed one, another
   * measurement, one cut short) is skipped with its reason, and the stream goes on.
   *
   * @param value the data characteristic's value
   * @return what became final
   * @throws NullPointerException if {@code value} is null
   * @throws IllegalStateException if the stream is closed
   */
  public Update addFrame(byte[] value) {
    if (value == null) {
      throw new NullPointerException("value");
    }
    synchronized (state) {
      return new Update(nativeAddFrame(state.open(), value));
    }
  }

  /**
   * The end of the stream (the strap stopped or disconnected): the beats still pending. Frames
   * after it start a new segment, as after a break.
   *
   * @throws IllegalStateException if the stream is closed
   */
  public Update finish() {
    synchronized (state) {
      return new Update(nativeFinish(state.open()));
    }
  }

  /**
   * The monitor's figures after the last interval.
   *
   * @throws IllegalStateException if the stream is closed
   */
  public StressMonitor.Figures current() {
    double[] figures = new double[StressMonitor.FIGURE_COUNT];
    long[] timeMs = new long[1];
    synchronized (state) {
      nativeCurrent(state.open(), figures, timeMs);
    }
    return new StressMonitor.Figures(figures, timeMs[0]);
  }

  /**
   * Samples per second as the time stamps show them (the nominal 130 before two frames).
   *
   * @throws IllegalStateException if the stream is closed
   */
  public double getEstimatedRateHz() {
    synchronized (state) {
      return nativeRateHz(state.open());
    }
  }

  /** Releases the native stream. Closing a closed stream does nothing. */
  @Override
  public void close() {
    state.close();
  }

  /** How the stream broke. */
  public enum BreakKind {
    /** Samples are missing: the time moved on further than the samples account for. */
    GAP,
    /** The time went back, or did not move on as far as the samples need. */
    BACKWARD
  }

  /** What one call made final; immutable, arrays returned as copies. */
  public static final class Update {
    private final String skipped;
    private final long[] sampleTimesNs;
    private final int[] samplesUv;
    private final long[] beatTimesNs;
    private final long[] beatSamples;
    private final long[] intervalsMs;
    private final long[] leftOutMs;
    private final boolean[] accepted;
    private final StressMonitor.Figures[] figures;
    private final BreakKind[] breakKinds;
    private final long[] breakSamples;
    private final long[] breakTimesNs; // before, after: two a break
    private final String savedRows;

    // The native side's parts, in the order of nativeAddFrame's comment.
    private Update(Object[] parts) {
      skipped = (String) parts[0];
      sampleTimesNs = (long[]) parts[1];
      samplesUv = (int[]) parts[2];
      beatTimesNs = (long[]) parts[3];
      beatSamples = (long[]) parts[4];
      intervalsMs = (long[]) parts[5];
      leftOutMs = (long[]) parts[6];
      accepted = (boolean[]) parts[7];
      double[] values = (double[]) parts[8];
      long[] times = (long[]) parts[9];
      figures = new StressMonitor.Figures[times.length];
      for (int i = 0; i < times.length; i++) {
        double[] one = new double[StressMonitor.FIGURE_COUNT];
        System.arraycopy(values, i * one.length, one, 0, one.length);
        figures[i] = new StressMonitor.Figures(one, times[i]);
      }
      int[] kinds = (int[]) parts[10];
      breakKinds = new BreakKind[kinds.length];
      for (int i = 0; i < kinds.length; i++) {
        breakKinds[i] = BreakKind.values()[kinds[i]];
      }
      breakSamples = (long[]) parts[11];
      breakTimesNs = (long[]) parts[12];
      savedRows = (String) parts[13];
    }

    /** Whether the frame was skipped (nothing else in this update is then set). */
    public boolean isSkipped() {
      return skipped != null;
    }

    /** Why the frame was skipped, naming the byte concerned; null if it was not. */
    public String getSkipReason() {
      return skipped;
    }

    /** The frame's samples' times in ns since 1970-01-01T00:00:00Z. */
    public long[] getSampleTimesNs() {
      return sampleTimesNs.clone();
    }

    /** The frame's samples in microvolts. */
    public int[] getSamplesUv() {
      return samplesUv.clone();
    }

    /** The beats that became final: their times in ns since 1970. */
    public long[] getBeatTimesNs() {
      return beatTimesNs.clone();
    }

    /** The beats' samples, counted from 0 for the stream's first. */
    public long[] getBeatSamples() {
      return beatSamples.clone();
    }

    /** The intervals that became final, in whole ms: one a beat but the first after a break. */
    public long[] getIntervalsMs() {
      return intervalsMs.clone();
    }

    /** For each interval, the time before it that no interval covers (a break's), in ms. */
    public long[] getLeftOutMs() {
      return leftOutMs.clone();
    }

    /** For each interval, whether the monitor took it (350 to 1550 ms). */
    public boolean[] getAccepted() {
      return accepted.clone();
    }

    /** For each interval, the monitor's figures after it. */
    public StressMonitor.Figures[] getFigures() {
      return figures.clone();
    }

    /** Breaks found, in order. */
    public int getBreakCount() {
      return breakKinds.length;
    }

    public BreakKind getBreakKind(int i) {
      return breakKinds[i];
    }

    /** The first sample after break {@code i}. */
    public long getBreakSample(int i) {
      return breakSamples[i];
    }

    /** The times (ns since 1970) of the samples before and after break {@code i}. */
    public long[] getBreakTimesNs(int i) {
      return new long[] {breakTimesNs[2 * i], breakTimesNs[2 * i + 1]};
    }

    /** The frame's samples as rows of a saved stream, after {@link #SAVED_STREAM_HEADER}. */
    public String getSavedRows() {
      return savedRows;
    }
  }

  private static native String nativeSavedStreamHeader();

  private static native long nativeCreate(long windowMs, int age, int db, boolean spectrum);

  private static native void nativeDestroy(long handle);

  // {skip reason or null, sample times, samples, beat times, beat samples, intervals, left out,
  // accepted, figures (FIGURE_COUNT an interval), figure times, break kinds (BreakKind ordinals),
  // break samples, break times (before, after), saved rows}
  private static native Object[] nativeAddFrame(long handle, byte[] value);

  private static native Object[] nativeFinish(long handle);

  private static native void nativeCurrent(long handle, double[] figures, long[] timeMs);

  private static native double nativeRateHz(long handle);
}
