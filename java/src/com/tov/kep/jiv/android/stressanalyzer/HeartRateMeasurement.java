package com.tov.kep.jiv.android.stressanalyzer;

/**
 * One value of the Bluetooth Heart Rate Measurement characteristic, as a heart-rate sensor sends it
 * in a notification, decoded.
 *
 * <p>The value is a flags byte, then the heart rate (uint8 or uint16), the energy expended (uint16,
 * kJ) when the flags say it is present, and every RR interval (uint16 each, in units of 1/1024 s)
 * when the flags say they are present, all multi-byte fields little-endian. Reserved flag bits are
 * ignored.
 */
public final class HeartRateMeasurement {
  /** What the sensor says about its skin contact. */
  public enum SensorContact {
    /** The sensor does not report contact. */
    NOT_SUPPORTED,
    /** The sensor reports contact and has none. */
    NOT_DETECTED,
    /** The sensor reports contact and has it. */
    DETECTED
  }

  private static final int HEART_RATE_UINT16 = 0x01;
  private static final int CONTACT_DETECTED = 0x02;
  private static final int CONTACT_SUPPORTED = 0x04;
  private static final int ENERGY_EXPENDED_PRESENT = 0x08;
  private static final int RR_INTERVALS_PRESENT = 0x10;

  /** RR intervals are counted in 1/1024 s. */
  private static final int RR_UNITS_PER_SECOND = 1024;

  private final int heartRate;
  private final SensorContact sensorContact;
  private final int energyExpended;
  private final boolean energyExpendedPresent;
  private final int[] rawRRIntervals;

  private HeartRateMeasurement(
      int heartRate,
      SensorContact sensorContact,
      boolean energyExpendedPresent,
      int energyExpended,
      int[] rawRRIntervals) {
    this.heartRate = heartRate;
    this.sensorContact = sensorContact;
    this.energyExpendedPresent = energyExpendedPresent;
    this.energyExpended = energyExpended;
    this.rawRRIntervals = rawRRIntervals;
  }

  /**
   * Decodes a characteristic value.
   *
   * @param value the bytes of the characteristic, as received
   * @return the measurement
   * @throws NullPointerException if {@code value} is null
   * @throws IllegalArgumentException if the value is shorter than its flags announce or ends inside
   *     an RR interval; the message names what is missing
   */
  public static HeartRateMeasurement parse(byte[] value) {
    if (value == null) {
      throw new NullPointerException("heart rate measurement value is null");
    }
    Reader reader = new Reader(value);
    int flags = reader.uint8("flags");
    int heartRate =
        (flags & HEART_RATE_UINT16) != 0
            ? reader.uint16("heart rate (uint16)")
            : reader.uint8("heart rate (uint8)");
    boolean energyPresent = (flags & ENERGY_EXPENDED_PRESENT) != 0;
    int energy = energyPresent ? reader.uint16("energy expended") : 0;
    int[] rr = (flags & RR_INTERVALS_PRESENT) != 0 ? readRRIntervals(reader) : new int[0];
    return new HeartRateMeasurement(heartRate, contactOf(flags), energyPresent, energy, rr);
  }

  private static SensorContact contactOf(int flags) {
    if ((flags & CONTACT_SUPPORTED) == 0) {
      return SensorContact.NOT_SUPPORTED;
    }
    return (flags & CONTACT_DETECTED) != 0 ? SensorContact.DETECTED : SensorContact.NOT_DETECTED;
  }

  // The flag announces at least one RR interval; every remaining byte belongs to one.
  private static int[] readRRIntervals(Reader reader) {
    if (reader.remaining() == 0) {
      throw new IllegalArgumentException(
          "heart rate measurement announces RR intervals but has none");
    }
    if (reader.remaining() % 2 != 0) {
      throw new IllegalArgumentException(
          "heart rate measurement ends inside an RR interval: 1 of its 2 bytes is missing");
    }
    int[] rr = new int[reader.remaining() / 2];
    for (int i = 0; i < rr.length; i++) {
      rr[i] = reader.uint16("RR interval");
    }
    return rr;
  }

  /** Heart rate in beats per minute. */
  public int getHeartRate() {
    return heartRate;
  }

  /** The sensor's skin contact as its flags report it. */
  public SensorContact getSensorContact() {
    return sensorContact;
  }

  /** Whether the value carries the energy expended. */
  public boolean hasEnergyExpended() {
    return energyExpendedPresent;
  }

  /**
   * Energy expended since the sensor's last reset, in kJ.
   *
   * @throws IllegalStateException if the value carries none: see {@link #hasEnergyExpended}
   */
  public int getEnergyExpended() {
    if (!energyExpendedPresent) {
      throw new IllegalStateException("heart rate measurement carries no energy expended");
    }
    return energyExpended;
  }

  /** The RR intervals in the order sent, in units of 1/1024 s; empty when none were sent. */
  public int[] getRawRRIntervals() {
    return rawRRIntervals.clone();
  }

  /**
   * The RR intervals in the order sent, each in ms rounded to the nearest, halves up: 1024 units
   * are 1000 ms, 1 unit is 1 ms. Empty when none were sent.
   */
  public int[] getRRIntervalsMs() {
    int[] ms = new int[rawRRIntervals.length];
    for (int i = 0; i < ms.length; i++) {
      ms[i] = toMilliseconds(rawRRIntervals[i]);
    }
    return ms;
  }

  // Exact integer rounding: raw * 1000 / 1024, plus one half, truncated. At most
  // 65535 * 1000 + 512, well inside an int.
  private static int toMilliseconds(int rawRRInterval) {
    return (rawRRInterval * 1000 + RR_UNITS_PER_SECOND / 2) / RR_UNITS_PER_SECOND;
  }

  /** Reads unsigned little-endian fields in order, naming the field that a short value lacks. */
  private static final class Reader {
    private final byte[] bytes;
    private int position;

    Reader(byte[] bytes) {
      this.bytes = bytes;
    }

    int remaining() {
      return bytes.length - position;
    }

    int uint8(String field) {
      require(1, field);
      return bytes[position++] & 0xFF;
    }

    int uint16(String field) {
      require(2, field);
      int low = bytes[position] & 0xFF;
      int high = bytes[position + 1] & 0xFF;
      position += 2;
      return low | (high << 8);
    }

    private void require(int size, String field) {
      if (remaining() < size) {
        throw new IllegalArgumentException(
            String.format(
                "heart rate measurement too short: %s missing (it needs %s at offset %d; the"
                    + " value has %s)",
                field, byteCount(size), position, byteCount(bytes.length)));
      }
    }

    private static String byteCount(int count) {
      return count == 1 ? "1 byte" : count + " bytes";
    }
  }
}
