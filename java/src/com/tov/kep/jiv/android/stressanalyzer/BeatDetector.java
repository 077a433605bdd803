package com.tov.kep.jiv.android.stressanalyzer;

/**
 * R peaks from the samples of one ECG lead, streamed in buffers of any size (a chest strap's
 * frames as they arrive): computed by the native library {@code lib_stressanalyzer_v03_jni}, the
 * library of {@link StressAnalyzer}.
 *
 * <p>Samples are in physical units (any unit: µV from {@link PmdEcgFrame#getSamplesUv} as they
 * come); NaN marks a missing one. Each beat is decided once, at most {@link #maxDelaySamples}
 * after its sample (about 2.6 s; most within 0.4 s), and the beats of a stream are exactly those
 * of one call with all its samples, whatever the buffers and whatever the platform. A beat is the
 * sample nearest the R peak and the peak's offset from it, so that its time is exact between
 * samples. Stretches with no usable signal (missing samples, a flat line, a saturated recorder)
 * are reported by {@link #takeUnusable} and hold no beats.
 *
 * <p>Any thread may call any method: each detector serialises its calls on a lock of its own.
 * After {@link #close} every method but {@code close} throws {@link IllegalStateException}.
 *
 * <p><b>{@link #close} is required</b>: a detector holds native memory (some 200 KB at 130 Hz)
 * that the garbage collector does not see. An unclosed detector that becomes unreachable is
 * released by a cleaner some time later, as a safety net only.
 */
public final class BeatDetector implements AutoCloseable {
  /** Lowest rate taken, in Hz. */
  public static final double MIN_RATE_HZ = 50;

  /** Highest rate taken, in Hz. */
  public static final double MAX_RATE_HZ = 5000;

  /** {@link Unusable#getKind}: samples that are not finite numbers. */
  public static final int UNUSABLE_MISSING = 0;

  /** {@link Unusable#getKind}: a flat line (electrode off, signal lost). */
  public static final int UNUSABLE_FLAT = 1;

  /** {@link Unusable#getKind}: the recorder at its limit. */
  public static final int UNUSABLE_SATURATED = 2;

  static {
    StressAnalyzer.loadLibrary();
  }

  private static final Beat[] NO_BEATS = new Beat[0];

  private final double rateHz;
  private final NativeHandle state;
  private boolean finished; // guarded by state's lock

  /**
   * A detector for samples at {@code rateHz} (a strap's real rate, from its time stamps, rather
   * than its nominal one).
   *
   * @throws IllegalArgumentException if the rate is outside {@link #MIN_RATE_HZ} to {@link
   *     #MAX_RATE_HZ} or NaN
   * @throws OutOfMemoryError if the native detector cannot be allocated
   */
  public BeatDetector(double rateHz) {
    this(rateHz, NativeCleaner.DEFAULT);
  }

  // With the cleaner to release it if it is never closed.
  BeatDetector(double rateHz, NativeCleaner.Registrar cleaner) {
    if (!(rateHz >= MIN_RATE_HZ && rateHz <= MAX_RATE_HZ)) {
      throw new IllegalArgumentException(
          "rate of " + rateHz + " Hz: from " + MIN_RATE_HZ + " to " + MAX_RATE_HZ);
    }
    long handle = nativeCreate(rateHz);
    if (handle == 0) {
      throw new OutOfMemoryError("no room for a beat detector at " + rateHz + " Hz");
    }
    this.rateHz = rateHz;
    state = NativeHandle.own(
        this, handle, "the BeatDetector is closed", BeatDetector::nativeDestroy, cleaner);
  }

  /**
   * Takes the next samples.
   *
   * @return the beats decided by them, oldest first (often none)
   * @throws NullPointerException if {@code samples} is null
   * @throws IllegalStateException if the detector is closed or finished
   */
  public Beat[] add(double[] samples) {
    return add(samples, 0, samples.length);
  }

  /**
   * Takes {@code samples[offset, offset + count)}.
   *
   * @return the beats decided by them, oldest first
   * @throws NullPointerException if {@code samples} is null
   * @throws IndexOutOfBoundsException if the range does not lie within the array
   * @throws IllegalStateException if the detector is closed or finished
   */
  public Beat[] add(double[] samples, int offset, int count) {
    if (samples == null) {
      throw new NullPointerException("samples");
    }
    if (offset < 0 || count < 0 || offset > samples.length - count) {
      throw new IndexOutOfBoundsException(
          "samples [" + offset + ", " + offset + " + " + count + ") of " + samples.length);
    }
    synchronized (state) {
      long handle = state.open();
      if (finished) {
        throw new IllegalStateException("the BeatDetector is finished: reset() to start again");
      }
      return take(handle, nativeAdd(handle, samples, offset, count));
    }
  }

  /**
   * The end of the stream: decides the beats still pending. Further samples are refused until
   * {@link #reset}.
   *
   * @return the beats decided now
   * @throws IllegalStateException if the detector is closed
   */
  public Beat[] finish() {
    synchronized (state) {
      long handle = state.open();
      finished = true;
      return take(handle, nativeFinish(handle));
    }
  }

  /**
   * The stretches with no usable signal that ended since the last call, oldest first.
   *
   * @throws IllegalStateException if the detector is closed
   */
  public Unusable[] takeUnusable() {
    synchronized (state) {
      long handle = state.open();
      java.util.ArrayList<Unusable> all = new java.util.ArrayList<>();
      long[] triples = new long[3 * 16];
      for (int got; (got = nativeTakeStretches(handle, triples)) > 0; ) {
        for (int i = 0; i < got; ++i) {
          all.add(new Unusable(triples[3 * i], triples[3 * i + 1], (int) triples[3 * i + 2]));
        }
      }
      return all.toArray(new Unusable[0]);
    }
  }

  /**
   * Back to an empty stream at the same rate.
   *
   * @throws IllegalStateException if the detector is closed
   * @throws OutOfMemoryError if the native buffers cannot be made afresh (the detector as it was)
   */
  public void reset() {
    synchronized (state) {
      if (nativeReset(state.open()) != 0) {
        throw new OutOfMemoryError("no room to reset the beat detector");
      }
      finished = false;
    }
  }

  /** The rate given. */
  public double getRateHz() {
    return rateHz;
  }

  /**
   * The bound on the delay: a beat at sample s is returned by the call that takes sample s +
   * this at the latest.
   *
   * @throws IllegalStateException if the detector is closed
   */
  public long maxDelaySamples() {
    synchronized (state) {
      return nativeMaxDelaySamples(state.open());
    }
  }

  /**
   * Samples taken so far.
   *
   * @throws IllegalStateException if the detector is closed
   */
  public long sampleCount() {
    synchronized (state) {
      return nativeSampleCount(state.open());
    }
  }

  /** Releases the native detector. Closing a closed detector does nothing. */
  @Override
  public void close() {
    state.close();
  }

  private Beat[] take(long handle, int waiting) {
    if (waiting < 0) {
      throw new OutOfMemoryError("no room for the beat detector's decisions");
    }
    if (waiting == 0) {
      return NO_BEATS;
    }
    long[] samples = new long[waiting];
    double[] offsets = new double[waiting];
    int got = nativeTakeBeats(handle, samples, offsets);
    Beat[] beats = new Beat[got];
    for (int i = 0; i < got; ++i) {
      beats[i] = new Beat(samples[i], offsets[i], rateHz);
    }
    return beats;
  }

  /** One R peak, immutable. */
  public static final class Beat {
    private final long sample;
    private final double offset;
    private final double rateHz;

    private Beat(long sample, double offset, double rateHz) {
      this.sample = sample;
      this.offset = offset;
      this.rateHz = rateHz;
    }

    /** The sample nearest the peak, from 0 at the stream's first. */
    public long getSample() {
      return sample;
    }

    /** The peak's offset from that sample, in samples, in [-0.5, 0.5]. */
    public double getOffset() {
      return offset;
    }

    /** The peak's time from the stream's first sample, in seconds: (sample + offset) / rate. */
    public double getTimeSeconds() {
      return (sample + offset) / rateHz;
    }
  }

  /** Samples [begin, end) with no usable signal, immutable. */
  public static final class Unusable {
    private final long begin;
    private final long end;
    private final int kind;

    private Unusable(long begin, long end, int kind) {
      this.begin = begin;
      this.end = end;
      this.kind = kind;
    }

    public long getBegin() {
      return begin;
    }

    public long getEnd() {
      return end;
    }

    /** {@link #UNUSABLE_MISSING}, {@link #UNUSABLE_FLAT} or {@link #UNUSABLE_SATURATED}. */
    public int getKind() {
      return kind;
    }
  }

  private static native long nativeCreate(double rateHz);

  private static native void nativeDestroy(long handle);

  private static native int nativeAdd(long handle, double[] samples, int offset, int count);

  private static native int nativeFinish(long handle);

  private static native int nativeTakeBeats(long handle, long[] samples, double[] offsets);

  private static native int nativeTakeStretches(long handle, long[] stretches);

  private static native int nativeReset(long handle);

  private static native long nativeMaxDelaySamples(long handle);

  private static native long nativeSampleCount(long handle);
}
