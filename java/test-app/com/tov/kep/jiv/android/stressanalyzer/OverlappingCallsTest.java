package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * Many threads, one instance of an application's own declaration each, calling the library at the
 * same time: nothing on the Java side serialises them. Compiled against each such declaration and
 * run in a JVM of its own.
 */
class OverlappingCallsTest {
  private static final int THREADS = 16;
  private static final int INTERVALS_PER_THREAD = 5000;
  private static final int SCORE_EVERY = 10;

  // Every thread alternates the two values, so across any interleaving neither value ever falls
  // below a quarter of the series once the default window is reached: no outlier pass run on the
  // way can remove anything, and the stored series is exactly what was fed.
  private static final int LOW_MS = 790;
  private static final int HIGH_MS = 810;

  private static int fedValue(int call) {
    return call % 2 == 0 ? LOW_MS : HIGH_MS;
  }

  @Test
  void overlappingCallsLoseNoBeat() throws Exception {
    new StressAnalyzer().initializeStressAnalyzer(30000);

    CyclicBarrier start = new CyclicBarrier(THREADS);
    ExecutorService pool = Executors.newFixedThreadPool(THREADS);
    List<Future<int[]>> results = new ArrayList<>();
    for (int t = 0; t < THREADS; t++) {
      results.add(pool.submit(addIntervals(new StressAnalyzer(), start)));
    }
    pool.shutdown();
    assertTrue(pool.awaitTermination(120, TimeUnit.SECONDS), "adder threads finished");

    // Calls that did not corrupt each other form one series: ordered by the total they returned,
    // each total is the one before plus the interval that call fed.
    List<int[]> totalAndValue = new ArrayList<>();
    for (Future<int[]> result : results) {
      int[] totals = result.get();
      for (int call = 0; call < totals.length; call++) {
        totalAndValue.add(new int[] {totals[call], fedValue(call)});
      }
    }
    totalAndValue.sort(Comparator.comparingInt(pair -> pair[0]));
    int previous = 0;
    for (int[] pair : totalAndValue) {
      assertEquals(previous + pair[1], pair[0], "total after the call that fed " + pair[1]);
      previous = pair[0];
    }
    int expectedTotal = THREADS * (INTERVALS_PER_THREAD / 2) * (LOW_MS + HIGH_MS);
    assertEquals(THREADS * INTERVALS_PER_THREAD, totalAndValue.size(), "calls made");
    assertEquals(expectedTotal, previous, "stored total");
    assertEquals(expectedTotal + 800, new StressAnalyzer().addRRInterval(800), "state afterwards");
  }

  // Adds the thread's intervals, asking for a score and an index now and then in between, and
  // returns the total that each addRRInterval call returned.
  private static Callable<int[]> addIntervals(StressAnalyzer analyzer, CyclicBarrier start) {
    return () -> {
      int[] totals = new int[INTERVALS_PER_THREAD];
      start.await();
      for (int call = 0; call < totals.length; call++) {
        totals[call] = analyzer.addRRInterval(fedValue(call));
        if (call % SCORE_EVERY == 0) {
          double score = analyzer.calcStressScore(35, 0);
          assertTrue(score == 9999.0 || (score >= -3.0 && score <= 3.0), "score " + score);
          int index = analyzer.getCalculatedStressIndex();
          assertTrue(index == -3 || (index >= 1 && index <= 5), "index " + index);
        }
      }
      return totals;
    };
  }
}
