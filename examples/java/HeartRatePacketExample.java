import com.tov.kep.jiv.android.stressanalyzer.HeartRateMeasurement;
import com.tov.kep.jiv.android.stressanalyzer.StressAnalyzer;

/**
 * What a chest strap sends: {@code HeartRatePacketExample FILE} packs the recording's intervals
 * two to a Bluetooth Heart Rate Measurement value (RR in 1/1024 s), decodes the first with the
 * packet parser, and feeds them all to the analyzer as a notification callback would.
 */
public final class HeartRatePacketExample {
  private static final int RR_PRESENT = 0x10; // flags: 8-bit heart rate, RR intervals follow

  /** One characteristic value holding the given intervals in ms. */
  static byte[] packet(int... rrMs) {
    byte[] value = new byte[2 + 2 * rrMs.length];
    value[0] = RR_PRESENT;
    value[1] = (byte) Math.min(255, 60000 / rrMs[0]);
    for (int i = 0; i < rrMs.length; ++i) {
      long units = Math.round(rrMs[i] * 1024.0 / 1000.0);
      value[2 + 2 * i] = (byte) units;
      value[3 + 2 * i] = (byte) (units >> 8);
    }
    return value;
  }

  public static void main(String[] args) throws Exception {
    int[] rr = ReadValues.from(args[0]);
    HeartRateMeasurement first = HeartRateMeasurement.parse(packet(rr[0], rr[1]));
    System.out.println("first packet: heart rate " + first.getHeartRate() + ", RR "
        + java.util.Arrays.toString(first.getRRIntervalsMs()) + " ms");
    StressAnalyzer.initializeStressAnalyzer(StressAnalyzer.DEFAULT_WINDOW_MS);
    for (int i = 0; i + 1 < rr.length; i += 2) {
      try {
        StressAnalyzer.addHeartRateMeasurement(packet(rr[i], rr[i + 1]));
      } catch (IllegalArgumentException malformed) {
        System.err.println("packet skipped: " + malformed.getMessage()); // nothing was fed
      }
    }
    if (rr.length % 2 == 1) {
      StressAnalyzer.addHeartRateMeasurement(packet(rr[rr.length - 1]));
    }
    System.out.println("score " + StressAnalyzer.calcStressScore(35, StressAnalyzer.DB_KEP));
    System.out.println("index " + StressAnalyzer.getCalculatedStressIndex());
  }
}
