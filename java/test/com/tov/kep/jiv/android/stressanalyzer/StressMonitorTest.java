package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * StressMonitor on the real JVM against its window kept by definition: counts, times and the RMSSD
 * from exact sums, the score of StressAnalyzer fed the window's intervals, bit for bit; packets,
 * refused settings, a closed monitor and calls from many threads.
 */
class StressMonitorTest {
  // Beats near 800 ms modulated by slow breathing, with values the intake rejects among them.
  private static int[] beats(int count) {
    int[] values = new int[count];
    double timeS = 0;
    for (int i = 0; i < count; i++) {
      values[i] = (int) Math.round(800 + 60 * Math.sin(2 * Math.PI * 0.1 * timeS) + (i % 7) * 3);
      if (i % 97 == 50) {
        values[i] = i % 2 == 0 ? 2400 : -30;
      }
      timeS += Math.max(values[i], 0) / 1000.0;
    }
    return values;
  }

  private static final class Entry {
    final int interval;
    final long endMs;

    Entry(int interval, long endMs) {
      this.interval = interval;
      this.endMs = endMs;
    }
  }

  @Test
  void figuresAreThoseOfTheWindowAfterEveryValue() {
    final long windowMs = 30_000;
    final int age = 42;
    try (StressMonitor monitor = new StressMonitor(windowMs, age, StressAnalyzer.DB_HEARTMATH, false)) {
      ArrayDeque<Entry> window = new ArrayDeque<>();
      long timeMs = 0;
      int[] values = beats(400);
      for (int i = 0; i < values.length; i++) {
        int value = values[i];
        int result = monitor.addRRInterval(value);
        timeMs += Math.max(value, 0);
        boolean accepted = value >= 350 && value <= 1550;
        if (accepted) {
          window.addLast(new Entry(value, timeMs));
        }
        while (!window.isEmpty() && window.peekFirst().endMs <= timeMs - windowMs) {
          window.removeFirst();
        }
        long covered = 0;
        long squares = 0;
        long pairs = 0; // of intervals adjacent in the recording: no value rejected between them
        Entry previous = null;
        for (Entry e : window) {
          covered += e.interval;
          if (previous != null && e.endMs - e.interval == previous.endMs) {
            long d = e.interval - previous.interval;
            squares += d * d;
            ++pairs;
          }
          previous = e;
        }
        assertEquals(accepted ? (int) covered : StressMonitor.REJECTED, result, "value " + i);
        StressMonitor.Figures f = monitor.current();
        assertEquals(timeMs, f.getTimeMs());
        assertEquals(window.size(), f.getCount());
        assertEquals(covered, f.getCoveredMs());
        if (window.size() < 3) {
          assertTrue(Double.isNaN(f.getRmssdMs()) && Double.isNaN(f.getScore()));
          continue;
        }
        assertEquals((double) covered / window.size(), f.getMeanRrMs());
        assertEquals(pairs == 0 ? Double.NaN : Math.sqrt((double) squares / pairs), f.getRmssdMs());
        assertTrue(Double.isNaN(f.getLfMs2()) && Double.isNaN(f.getCoherence()), "spectrum off");
        if (i % 25 == 0) {
          StressAnalyzer.initializeStressAnalyzer(Integer.MAX_VALUE);
          for (Entry e : window) {
            StressAnalyzer.addRRInterval(e.interval);
          }
          double score = StressAnalyzer.calcStressScore(age, StressAnalyzer.DB_HEARTMATH);
          assertEquals(Double.doubleToRawLongBits(score), Double.doubleToRawLongBits(f.getScore()));
          assertEquals(StressAnalyzer.getCalculatedStressIndex(), f.getIndex());
        }
      }
    }
  }

  @Test
  void spectrumAndCoherenceOfABreathingMinute() {
    try (StressMonitor monitor = new StressMonitor()) {
      StressMonitor.Figures empty = monitor.current();
      assertEquals(0, empty.getCount());
      assertTrue(Double.isNaN(empty.getMeanRrMs()));
      for (int value : beats(200)) {
        monitor.addRRInterval(value);
      }
      StressMonitor.Figures f = monitor.current();
      assertTrue(f.getLfMs2() > 0 && f.getHfMs2() > 0 && f.getCoherence() > 0);
      // Breathing at 0.1 Hz: the LF peak there, within the grid's resolution.
      assertEquals(0.1, f.getLfPeakHz(), 0.01);
      monitor.reset();
      assertEquals(0, monitor.current().getTimeMs());
    }
  }

  // Past 2^53 ms a double no longer holds every time: getTimeMs was read through one and came
  // out a millisecond off here.
  @Test
  void timeIsExactBeyondWhatADoubleHolds() {
    try (StressMonitor monitor = new StressMonitor(10_000, 35, StressAnalyzer.DB_KEP, false)) {
      // Values of Integer.MAX_VALUE, each rejected and taking its time.
      final int largest = (1 << 22) + 2;
      for (int i = 0; i < largest; i++) {
        monitor.addRRInterval(Integer.MAX_VALUE);
      }
      assertEquals(801, monitor.addRRInterval(801));
      StressMonitor.Figures f = monitor.current();
      assertEquals((long) largest * Integer.MAX_VALUE + 801, f.getTimeMs()); // 9007203545514783 ms
      assertEquals(1, f.getCount());
    }
  }

  @Test
  void heartRateMeasurementAddsItsIntervalsInOrder() {
    try (StressMonitor packets = new StressMonitor();
        StressMonitor values = new StressMonitor()) {
      // RR intervals of 1024 and 820 units: 1000 and 801 ms.
      byte[] packet = {0x10, 72, 0x00, 0x04, 0x34, 0x03};
      assertEquals(1801, packets.addHeartRateMeasurement(packet));
      values.addRRInterval(1000);
      values.addRRInterval(801);
      assertEquals(values.current().getCoveredMs(), packets.current().getCoveredMs());
      assertEquals(StressMonitor.REJECTED, packets.addHeartRateMeasurement(new byte[] {0x00, 72}));
      byte[] truncated = {0x10, 72, 0x00};
      assertThrows(IllegalArgumentException.class, () -> packets.addHeartRateMeasurement(truncated));
      assertThrows(NullPointerException.class, () -> packets.addHeartRateMeasurement(null));
      assertEquals(2, packets.current().getCount()); // nothing added by the refused packets
    }
  }

  @ParameterizedTest(name = "window {0} ms")
  @ValueSource(longs = {Long.MIN_VALUE, -300_000, 0, 9_999, 86_400_001, Long.MAX_VALUE})
  void windowsOutsideTenSecondsToADayAreRefused(long windowMs) {
    assertThrows(IllegalArgumentException.class, () -> new StressMonitor(windowMs, 35, 0, true));
  }

  @Test
  void closedMonitorThrowsInsteadOfCrashing() {
    StressMonitor monitor = new StressMonitor(StressMonitor.MIN_WINDOW_MS, 35, 0, true);
    monitor.addRRInterval(800);
    monitor.close();
    assertThrows(IllegalStateException.class, () -> monitor.addRRInterval(800));
    assertThrows(IllegalStateException.class, monitor::current);
    assertThrows(IllegalStateException.class, monitor::reset);
    byte[] packet = {0x10, 72, 0x00, 0x04};
    assertThrows(IllegalStateException.class, () -> monitor.addHeartRateMeasurement(packet));
    monitor.close(); // again: nothing
    new StressMonitor(StressMonitor.MAX_WINDOW_MS, 35, 0, true).close();
  }

  // Threads add to, read and finally close one monitor at once: every call either completes or
  // meets the closed monitor, and each reading is of one moment.
  @Test
  void oneMonitorFromManyThreadsWhileItCloses() throws InterruptedException {
    StressMonitor monitor = new StressMonitor(60_000, 35, 0, true);
    AtomicReference<Throwable> failure = new AtomicReference<>();
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < 8; t++) {
      threads.add(
          new Thread(
              () -> {
                try {
                  for (int i = 0; i < 2000; i++) {
                    monitor.addRRInterval(800 + i % 50);
                    StressMonitor.Figures f = monitor.current();
                    // One moment's figures: every interval of the window is 800..849 ms.
                    long n = f.getCount();
                    if (f.getCoveredMs() < 800 * n || f.getCoveredMs() > 849 * n) {
                      failure.compareAndSet(
                          null, new AssertionError(n + " intervals, " + f.getCoveredMs() + " ms"));
                    }
                  }
                } catch (IllegalStateException closed) {
                  // closed meanwhile
                } catch (Throwable other) {
                  failure.compareAndSet(null, other);
                }
              }));
    }
    threads.forEach(Thread::start);
    Thread.sleep(20);
    monitor.close();
    for (Thread thread : threads) {
      thread.join();
    }
    assertEquals(null, failure.get());
    assertThrows(IllegalStateException.class, monitor::current);
  }

  @Test
  void monitorsAreIndependentOfEachOtherAndOfTheAnalyzer() {
    StressAnalyzer.initializeStressAnalyzer(StressAnalyzer.DEFAULT_WINDOW_MS);
    StressAnalyzer.addDummyData(StressAnalyzer.DEMO_SET);
    double before = StressAnalyzer.calcStressScore(35, StressAnalyzer.DB_KEP);
    try (StressMonitor a = new StressMonitor(); StressMonitor b = new StressMonitor()) {
      for (int value : beats(300)) {
        a.addRRInterval(value);
      }
      assertEquals(0, b.current().getCount());
      assertFalse(Double.isNaN(a.current().getRmssdMs()));
    }
    assertEquals(before, StressAnalyzer.calcStressScore(35, StressAnalyzer.DB_KEP));
  }
}
