package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import org.junit.jupiter.api.Test;

/** The beat detector through the native library: beats at known times, frames of any size. */
class BeatDetectorTest {
  // A strap's rate, the real one rather than the nominal 130 Hz.
  private static final double RATE_HZ = 130.16;
  // The peak's time between samples is found this close (a sample is 7.7 ms).
  private static final double PLACEMENT_TOLERANCE_S = 0.003;

  /** A smooth R wave of half-width 25 ms and a T wave, one beat every 0.7 to 0.9 s. */
  private static double[] ecg(double seconds, List<Double> peaks) {
    Random random = new Random(5);
    for (double t = 0.6; t < seconds - 0.6; t += 0.7 + 0.2 * random.nextDouble()) {
      peaks.add(t);
    }
    double[] samples = new double[(int) (seconds * RATE_HZ)];
    for (int i = 0; i < samples.length; ++i) {
      double t = i / RATE_HZ;
      double v = 0.01 * (random.nextDouble() - 0.5);
      for (double peak : peaks) {
        v += 1000 * bump(t - peak, 0.025) + 250 * bump(t - peak - 0.28, 0.09);
      }
      samples[i] = v;
    }
    return samples;
  }

  private static double bump(double t, double halfWidth) {
    double u = t / halfWidth;
    if (u <= -1 || u >= 1) {
      return 0;
    }
    double v = 1 - u * u;
    return v * v * v;
  }

  private static List<BeatDetector.Beat> all(BeatDetector.Beat[]... parts) {
    List<BeatDetector.Beat> beats = new ArrayList<>();
    for (BeatDetector.Beat[] part : parts) {
      beats.addAll(java.util.Arrays.asList(part));
    }
    return beats;
  }

  @Test
  void findsEveryBeatBetweenSamples() {
    List<Double> peaks = new ArrayList<>();
    double[] samples = ecg(60, peaks);
    try (BeatDetector detector = new BeatDetector(RATE_HZ)) {
      List<BeatDetector.Beat> beats = all(detector.add(samples), detector.finish());
      assertEquals(peaks.size(), beats.size());
      for (int i = 0; i < beats.size(); ++i) {
        double t = beats.get(i).getTimeSeconds();
        assertEquals(peaks.get(i), t, PLACEMENT_TOLERANCE_S, "beat " + i);
        assertTrue(Math.abs(beats.get(i).getOffset()) <= 0.5);
      }
      assertEquals(samples.length, detector.sampleCount());
      assertEquals(0, detector.takeUnusable().length);
    }
  }

  @Test
  void framesOfAnySizeGiveTheSameBeats() {
    List<Double> peaks = new ArrayList<>();
    double[] samples = ecg(40, peaks);
    for (int i = 1300; i < 1300 + 260; ++i) {
      samples[i] = 0; // a 2 s flat line
    }
    List<BeatDetector.Beat> whole;
    BeatDetector.Unusable[] wholeUnusable;
    try (BeatDetector detector = new BeatDetector(RATE_HZ)) {
      whole = all(detector.add(samples), detector.finish());
      wholeUnusable = detector.takeUnusable();
    }
    assertEquals(1, wholeUnusable.length);
    assertEquals(BeatDetector.UNUSABLE_FLAT, wholeUnusable[0].getKind());
    Random random = new Random(11);
    try (BeatDetector detector = new BeatDetector(RATE_HZ)) {
      List<BeatDetector.Beat> framed = new ArrayList<>();
      for (int at = 0; at < samples.length; ) {
        int n = Math.min(samples.length - at, 1 + random.nextInt(150));
        for (BeatDetector.Beat beat : detector.add(samples, at, n)) {
          // Each beat is returned within the stated delay of its sample.
          assertTrue(at + n - 1 - beat.getSample() <= detector.maxDelaySamples());
          framed.add(beat);
        }
        at += n;
      }
      framed.addAll(java.util.Arrays.asList(detector.finish()));
      assertEquals(whole.size(), framed.size());
      for (int i = 0; i < whole.size(); ++i) {
        assertEquals(whole.get(i).getSample(), framed.get(i).getSample());
        assertEquals(
            Double.doubleToRawLongBits(whole.get(i).getOffset()),
            Double.doubleToRawLongBits(framed.get(i).getOffset()));
      }
      BeatDetector.Unusable[] unusable = detector.takeUnusable();
      assertEquals(1, unusable.length);
      assertEquals(wholeUnusable[0].getBegin(), unusable[0].getBegin());
      assertEquals(wholeUnusable[0].getEnd(), unusable[0].getEnd());
    }
  }

  @Test
  void refusesWhatItCannotTake() {
    assertThrows(IllegalArgumentException.class, () -> new BeatDetector(10));
    assertThrows(IllegalArgumentException.class, () -> new BeatDetector(Double.NaN));
    assertThrows(IllegalArgumentException.class, () -> new BeatDetector(1e6));
    BeatDetector detector = new BeatDetector(RATE_HZ);
    double[] samples = new double[10];
    assertThrows(NullPointerException.class, () -> detector.add(null));
    assertThrows(IndexOutOfBoundsException.class, () -> detector.add(samples, 5, 6));
    assertThrows(IndexOutOfBoundsException.class, () -> detector.add(samples, -1, 2));
    assertEquals(0, detector.add(samples, 10, 0).length);
    detector.finish();
    assertThrows(IllegalStateException.class, () -> detector.add(samples));
    detector.reset();
    assertEquals(0, detector.add(samples).length);
    assertEquals(10, detector.sampleCount());
    detector.close();
    detector.close();
    assertThrows(IllegalStateException.class, () -> detector.add(samples));
    assertThrows(IllegalStateException.class, detector::finish);
  }
}
