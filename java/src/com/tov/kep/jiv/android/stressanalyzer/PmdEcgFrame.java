package com.tov.kep.jiv.android.stressanalyzer;

/**
 * One ECG data frame of a chest strap's measurement service (PMD), decoded by the native library
 * {@code lib_stressanalyzer_v03_jni} (the decoder of the page and of Python): the time stamp of the
 * frame's last sample and the samples in microvolts. Also the service's names and the
 * control-point commands that start and stop the ECG.
 *
 * <p>To stream a strap's ECG: subscribe to notifications of {@link #DATA_UUID}, write {@link
 * #startEcgCommand()} to {@link #CONTROL_POINT_UUID} (the strap answers there with a status), and
 * pass every notification's value to {@link #decode} or to {@link EcgStream#addFrame}. Immutable;
 * any thread may call any method.
 */
public final class PmdEcgFrame {
  static {
    StressAnalyzer.loadLibrary();
  }

  /** The measurement service. */
  public static final String SERVICE_UUID = nativeName(0);

  /** Its control point: commands are written here, and it answers here. */
  public static final String CONTROL_POINT_UUID = nativeName(1);

  /** Its data characteristic: the frames arrive as its notifications. */
  public static final String DATA_UUID = nativeName(2);

  /** The time stamps' epoch, 2000-01-01T00:00:00Z, in ns since 1970-01-01T00:00:00Z. */
  public static final long EPOCH_UNIX_NS = nativeEpochUnixNs();

  private final long timeStampNs;
  private final int[] samplesUv;

  private PmdEcgFrame(long timeStampNs, int[] samplesUv) {
    this.timeStampNs = timeStampNs;
    this.samplesUv = samplesUv;
  }

  /**
   * Decodes one notification's value.
   *
   * @param value the data characteristic's value
   * @return its time stamp and samples
   * @throws NullPointerException if {@code value} is null
   * @throws IllegalArgumentException if the value is no ECG frame of raw samples (a delta-compressed
   *     frame, another frame type or measurement, a frame cut short): the message says why and
   *     names the byte concerned
   */
  public static PmdEcgFrame decode(byte[] value) {
    if (value == null) {
      throw new NullPointerException("value");
    }
    long[] timeStamp = new long[1];
    Object decoded = nativeDecode(value, timeStamp);
    if (decoded instanceof String) {
      throw new IllegalArgumentException((String) decoded);
    }
    return new PmdEcgFrame(timeStamp[0], (int[]) decoded);
  }

  /** Written to the control point: start the ECG at 130 samples a second, 14-bit resolution. */
  public static byte[] startEcgCommand() {
    return nativeCommand(true);
  }

  /** Written to the control point: stop the ECG. */
  public static byte[] stopEcgCommand() {
    return nativeCommand(false);
  }

  /**
   * The time of the frame's last sample in ns since 2000-01-01T00:00:00Z, an unsigned 64-bit value
   * held in a long ({@link Long#toUnsignedString} prints it).
   */
  public long getTimeStampNs() {
    return timeStampNs;
  }

  /** The samples in microvolts, in the order sent: a copy. */
  public int[] getSamplesUv() {
    return samplesUv.clone();
  }

  private static native String nativeName(int which);

  private static native byte[] nativeCommand(boolean start);

  private static native long nativeEpochUnixNs();

  // The samples (int[]) with the time stamp in timeStamp[0], or the problem's message (String).
  private static native Object nativeDecode(byte[] value, long[] timeStamp);
}
