package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The native memory of StressMonitor: released by close at once, and by the cleaner once an
 * unclosed monitor is unreachable (20,000 unclosed monitors once kept 2.7 GB for the life of the
 * process), with the platform's Cleaner and with the fallback used where there is none; never
 * twice. Counted by the library's number of live native monitors.
 */
class NativeReleaseTest {
  private static final int UNCLOSED = 2000;
  private static final long COLLECTION_PATIENCE_MS = 20_000;

  private static NativeCleaner.Registrar cleaner(String kind) throws ReflectiveOperationException {
    return kind.equals("platform")
        ? new NativeCleaner.PlatformCleaner()
        : new NativeCleaner.PhantomCleaner();
  }

  // Collects until the live count is at most `most`, or the patience runs out; the count then.
  private static long collectUntilAtMost(long most) throws InterruptedException {
    long deadline = System.currentTimeMillis() + COLLECTION_PATIENCE_MS;
    long live = StressMonitor.liveNativeMonitors();
    while (live > most && System.currentTimeMillis() < deadline) {
      System.gc();
      Thread.sleep(10);
      live = StressMonitor.liveNativeMonitors();
    }
    return live;
  }

  // Monitors in use, left unclosed: unreachable once this returns (no local of the caller's
  // frame holds one).
  private static void abandon(NativeCleaner.Registrar cleaner, int count) {
    long before = StressMonitor.liveNativeMonitors();
    List<StressMonitor> monitors = new ArrayList<>();
    for (int i = 0; i < count; i++) {
      monitors.add(new StressMonitor(10_000, 35, StressAnalyzer.DB_KEP, false, cleaner));
      monitors.get(i).addRRInterval(800);
    }
    assertEquals(before + count, StressMonitor.liveNativeMonitors());
  }

  @ParameterizedTest
  @ValueSource(strings = {"platform", "phantom"})
  void unclosedMonitorsAreReleasedOnceUnreachable(String kind) throws Exception {
    long before = StressMonitor.liveNativeMonitors();
    abandon(cleaner(kind), UNCLOSED);
    long after = collectUntilAtMost(before);
    assertTrue(after <= before, after - before + " of " + UNCLOSED + " never released");
  }

  @ParameterizedTest
  @ValueSource(strings = {"platform", "phantom"})
  void closeReleasesAtOnceAndTheCleanerNotAgain(String kind) throws Exception {
    NativeCleaner.Registrar cleaner = cleaner(kind);
    long before = StressMonitor.liveNativeMonitors();
    StressMonitor closed = new StressMonitor(10_000, 35, StressAnalyzer.DB_KEP, true, cleaner);
    closed.addRRInterval(800);
    closed.close();
    assertEquals(before, StressMonitor.liveNativeMonitors());
    closed.close();
    closed = null;
    // One left open beside it, released only by the cleaner: once that has run, the closed one
    // has had its chance to be released a second time.
    abandon(cleaner, 1);
    assertEquals(before, collectUntilAtMost(before));
    for (int i = 0; i < 5; i++) {
      System.gc();
      Thread.sleep(10);
    }
    assertEquals(before, StressMonitor.liveNativeMonitors());
  }

  // The tests run on Java 11 or later, which has java.lang.ref.Cleaner: the lookup by name must
  // find it rather than fall back.
  @Test
  void platformCleanerIsUsedWhereTheJavaHasOne() {
    assertTrue(NativeCleaner.usesPlatformCleaner());
  }
}
