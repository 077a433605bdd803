package com.tov.kep.jiv.android.stressanalyzer;

import static com.tov.kep.jiv.android.stressanalyzer.StressAnalyzer.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Each native method passes its arguments and its result through unchanged. */
class BridgeTest {
  @BeforeEach
  void startMeasurement() {
    initializeStressAnalyzer(DEFAULT_WINDOW_MS);
  }

  private static void addAll(int[] series) {
    for (int rri : series) {
      addRRInterval(rri);
    }
  }

  // The Java int reaches the analyzer as the same 32 bits read unsigned: negative values are huge
  // and rejected, and nothing is narrowed (800 plus or minus 2^16 is not 800).
  @ParameterizedTest(name = "addRRInterval({0}) = {1}")
  @CsvSource({
    "-1, -1", "-2147483648, -1", "-800, -1", "0, -1", "349, -1", "1551, -1", "66336, -1",
    "-64736, -1", "350, 350", "1550, 1550"
  })
  void intervalIsReadAsUnsigned(int rri, int expected) {
    assertEquals(expected, addRRInterval(rri));
    int stored = expected == REJECTED ? 0 : rri;
    assertEquals(stored + 800, addRRInterval(800), "what the series holds afterwards");
  }

  // Ten equal intervals never lose one; an eleventh of 1550 ms is an outlier that a pass removes
  // at once, so the result tells whether the window let a pass run.
  @ParameterizedTest(name = "window {0}: total {1}")
  @CsvSource({
    "0, 8000", "-1, 8000", "-2147483648, 8000", "9550, 8000", "9551, 9550", "2147483647, 9550"
  })
  void initializeEmptiesTheSeriesAndTakesAnyWindow(int windowMs, int expectedTotal) {
    addAll(new int[] {900, 900, 900});
    initializeStressAnalyzer(windowMs);
    for (int i = 1; i <= 10; i++) {
      assertEquals(800 * i, addRRInterval(800));
    }
    assertEquals(expectedTotal, addRRInterval(1550));
  }

  // Age first, selector second: (35, 1) is age 35 against HeartMath, (1, 35) age 1 against KEP.
  @ParameterizedTest(name = "calcStressScore({0}, {1})")
  @CsvSource({
    "35, 1, 3.7059, 0.60428, 4",
    "1, 35, 3.209303, 0.47866, 5",
    "35, 0, 3.946681, 0.456381, 4",
    "1, 1, 3.24671, 0.46742, 5",
    "70, -1, 4.39557, 0.76533, 3"
  })
  void scoreTakesAgeThenSelector(int age, int dbType, double mu, double sd, int expectedIndex) {
    addAll(Expected.SERIES_RMSSD_10);
    assertEquals(Expected.score(10.0, mu, sd), calcStressScore(age, dbType), 1e-12);
    assertEquals(expectedIndex, getCalculatedStressIndex());
  }

  @Test
  void sentinelsReachTheCaller() {
    addAll(new int[] {800, 810});
    assertEquals(NO_SCORE, calcStressScore(35, DB_KEP));
    assertEquals(NO_VALID_SCORE, getCalculatedStressIndex());

    addRRInterval(800);
    assertEquals(Expected.score(10.0, 3.946681, 0.456381), calcStressScore(35, DB_KEP), 1e-12);
    assertEquals(4, getCalculatedStressIndex());
    assertEquals(REJECTED, addRRInterval(2000));
    assertEquals(4, getCalculatedStressIndex(), "a rejected interval keeps the score valid");
    addRRInterval(805);
    assertEquals(NO_VALID_SCORE, getCalculatedStressIndex(), "an accepted one does not");

    calcStressScore(35, DB_KEP);
    initializeStressAnalyzer(DEFAULT_WINDOW_MS);
    assertEquals(NO_VALID_SCORE, getCalculatedStressIndex());
    assertEquals(NO_SCORE, calcStressScore(35, DB_KEP));
  }

  // Set 0 brings the series to 29911 ms, so the 800 ms interval after it runs a pass over 36
  // intervals that removes nothing; other set numbers feed nothing.
  @ParameterizedTest(name = "addDummyData({0})")
  @CsvSource({"0, 30711", "1, 800", "-1, 800", "-2147483648, 800"})
  void dummyDataTakesTheSetNumber(int set, int expectedTotal) {
    assertEquals(0, addDummyData(set));
    assertEquals(expectedTotal, addRRInterval(800));
  }

  // 1024 units are 1000 ms and 820 units 801 ms; 100 units (98 ms) are implausible.
  @ParameterizedTest(name = "addHeartRateMeasurement([{0}]) = {1}")
  @CsvSource(
      delimiter = '|',
      value = {
        "10 48 00 04             | 1000 | 1000",
        "16 48 00 04 34 03       | 1801 | 1801",
        "19 48 00 34 12 34 03 00 04 | 1801 | 1801",
        "10 48 00 04 64 00       | -1   | 1000",
        "00 48                   | -1   | 0",
        "08 48 34 12             | -1   | 0"
      })
  void heartRateMeasurementFeedsEachRRIntervalInOrder(String packet, int expected, int stored) {
    assertEquals(expected, addHeartRateMeasurement(CaseTable.bytes(packet)));
    assertEquals(stored + 800, addRRInterval(800), "what the series holds afterwards");
  }

  @Test
  void malformedHeartRateMeasurementFeedsNothing() {
    byte[] endsInsideSecondRR = CaseTable.bytes("10 48 00 04 34");
    assertThrows(IllegalArgumentException.class, () -> addHeartRateMeasurement(endsInsideSecondRR));
    assertThrows(NullPointerException.class, () -> addHeartRateMeasurement(null));
    assertEquals(800, addRRInterval(800), "nothing was fed");
  }
}
