package com.tov.kep.shrunkapp;

import com.tov.kep.jiv.android.stressanalyzer.StressAnalyzer;
import com.tov.kep.jiv.android.stressanalyzer.StressMonitor;

/**
 * A minimal app, shrunk and obfuscated before it runs: each native method must still bind to the
 * library. Exits with 0 when every call returns what it should.
 */
public final class ShrunkApp {
  private ShrunkApp() {}

  public static void main(String[] args) {
    StressAnalyzer.initializeStressAnalyzer(StressAnalyzer.DEFAULT_WINDOW_MS);
    // One packet with RR intervals of 1024 and 820 units: 1000 and 801 ms.
    byte[] packet = {0x10, 72, 0x00, 0x04, 0x34, 0x03};
    int total = StressAnalyzer.addHeartRateMeasurement(packet);
    int afterThird = StressAnalyzer.addRRInterval(800);
    double score = StressAnalyzer.calcStressScore(35, StressAnalyzer.DB_KEP);
    int index = StressAnalyzer.getCalculatedStressIndex();
    int dummy = StressAnalyzer.addDummyData(StressAnalyzer.DEMO_SET);
    System.out.println(
        "total " + total + ", then " + afterThird + ", score " + score + ", index " + index);
    // 1000, 801, 800 ms: an RMSSD of 140.7 ms, far below the norms for 35, so the score clamps.
    // The monitor's natives bind too: the same packet and beat give the same window.
    long covered;
    try (StressMonitor monitor = new StressMonitor()) {
      monitor.addHeartRateMeasurement(packet);
      monitor.addRRInterval(800);
      covered = monitor.current().getCoveredMs();
    }
    System.out.println("monitor covered " + covered);
    boolean expected =
        total == 1801
            && afterThird == 2601
            && score == -3.0
            && index == 1
            && dummy == 0
            && covered == 2601;
    System.exit(expected ? 0 : 1);
  }
}
