package com.tov.kep.jiv.android.stressanalyzer;

import static com.tov.kep.jiv.android.stressanalyzer.StressAnalyzer.*;
import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/**
 * The analyzer as the library's loading leaves it. Each case needs a JVM of its own that has made
 * no other call: run them one at a time (CTest does, with --select-method).
 */
class FreshLoadTest {
  @Test
  void noScoreBeforeAnyInterval() {
    assertEquals(NO_VALID_SCORE, getCalculatedStressIndex());
    int[][] ageAndSelector = {{35, DB_KEP}, {35, DB_HEARTMATH}, {0, 2}, {-5, -1}, {200, 1}};
    for (int[] args : ageAndSelector) {
      assertEquals(NO_SCORE, calcStressScore(args[0], args[1]));
    }
    assertEquals(NO_VALID_SCORE, getCalculatedStressIndex());

    assertEquals(REJECTED, addRRInterval(-1));
    assertEquals(REJECTED, addRRInterval(0));
    assertEquals(350, addRRInterval(350), "the first accepted interval is the whole series");
  }

  // A 1550 ms outlier among 800 ms intervals stays while the total is below 30000 ms and goes with
  // the pass that the interval reaching 30000 ms exactly triggers (450 ms, itself no outlier).
  @Test
  void defaultWindowIs30000() {
    assertEquals(1550, addRRInterval(1550));
    for (int i = 1; i <= 35; i++) {
      assertEquals(1550 + 800 * i, addRRInterval(800));
    }
    assertEquals(30000 - 1550, addRRInterval(450));
  }

  @Test
  void demoSetAfterLoading() {
    assertEquals(0, addDummyData(DEMO_SET));
    double rmssd = Expected.rmssd(Expected.DEMO_SET);

    assertEquals(Expected.score(rmssd, 3.946681, 0.456381), calcStressScore(35, DB_KEP), 1e-9);
    assertEquals(1, getCalculatedStressIndex());
    assertEquals(Expected.score(rmssd, 3.7059, 0.60428), calcStressScore(35, DB_HEARTMATH), 1e-9);
    assertEquals(2, getCalculatedStressIndex());
    assertEquals(Expected.score(rmssd, 4.253924, 0.619627), calcStressScore(55, DB_KEP), 1e-9);
    assertEquals(2, getCalculatedStressIndex());

    // All 35 stayed (29911 ms); the pass that 855 ms triggers over 36 intervals removes nothing.
    assertEquals(Expected.sum(Expected.DEMO_SET) + 855, addRRInterval(855));
  }
}
