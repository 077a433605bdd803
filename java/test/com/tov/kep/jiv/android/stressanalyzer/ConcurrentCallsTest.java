package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.Callable;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** The class serialises calls from several threads into the one analyzer. */
class ConcurrentCallsTest {
  private static final int THREADS = 8;
  private static final int INTERVALS_PER_THREAD = 2000;

  @Test
  void intervalsAddedFromSeveralThreadsAreAllCounted() throws Exception {
    // No total reaches this window, so no outlier pass removes anything.
    StressAnalyzer.initializeStressAnalyzer(Integer.MAX_VALUE);

    CyclicBarrier start = new CyclicBarrier(THREADS);
    ExecutorService pool = Executors.newFixedThreadPool(THREADS);
    List<Future<int[]>> results = new ArrayList<>();
    long expectedSum = 0;
    for (int t = 0; t < THREADS; t++) {
      int rri = 400 + 100 * t;
      expectedSum += (long) rri * INTERVALS_PER_THREAD;
      Callable<int[]> adder =
          () -> {
            int[] totals = new int[INTERVALS_PER_THREAD];
            start.await();
            for (int i = 0; i < totals.length; i++) {
              totals[i] = StressAnalyzer.addRRInterval(rri);
            }
            return totals;
          };
      results.add(pool.submit(adder));
    }
    pool.shutdown();
    assertTrue(pool.awaitTermination(60, TimeUnit.SECONDS), "adder threads finished");

    // Calls that never overlap each return a different running total.
    Set<Integer> totals = new HashSet<>();
    for (Future<int[]> result : results) {
      int previous = 0;
      for (int total : result.get()) {
        assertTrue(total > previous, "totals seen by one thread grow: " + previous + ", " + total);
        assertTrue(totals.add(total), "two calls returned the same total " + total);
        previous = total;
      }
    }
    assertEquals(THREADS * INTERVALS_PER_THREAD, totals.size());
    assertEquals(expectedSum + 350, StressAnalyzer.addRRInterval(350), "no interval was lost");
  }
}
