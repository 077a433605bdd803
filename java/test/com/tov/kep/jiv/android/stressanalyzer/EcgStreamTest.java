package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The live path of a strap's ECG through the native library, on the shared strap recording. */
class EcgStreamTest {
  private static final int STRAP_FRAME = 73;
  private static final double STRAP_RATE_HZ = 130.16;
  private static final double RATE_TOLERANCE_HZ = 0.01;
  private static final long WINDOW_MS = 120_000L;

  /** The recording's samples: times in ns since 1970 and values in µV. */
  private static final class Samples {
    final List<Long> timesNs = new ArrayList<>();
    final List<Integer> microvolts = new ArrayList<>();
  }

  private static Samples recording() throws IOException {
    Path path = Paths.get(System.getProperty("kep.strap_recording"));
    Samples samples = new Samples();
    List<String> lines = Files.readAllLines(path, StandardCharsets.UTF_8);
    for (String line : lines.subList(1, lines.size())) {
      String[] columns = line.split(",", -1);
      samples.timesNs.add(Long.parseLong(columns[0]));
      samples.microvolts.add(Integer.parseInt(columns[1].replace(".", "")));
    }
    return samples;
  }

  /** The frame of samples [first, first + count) as the strap sends it. */
  private static byte[] frame(Samples samples, int first, int count) {
    byte[] frame = new byte[10 + 3 * count];
    long stamp = samples.timesNs.get(first + count - 1) - PmdEcgFrame.EPOCH_UNIX_NS;
    for (int i = 0; i < 8; i++) {
      frame[1 + i] = (byte) (stamp >>> (8 * i));
    }
    for (int i = 0; i < count; i++) {
      int value = samples.microvolts.get(first + i);
      for (int b = 0; b < 3; b++) {
        frame[10 + 3 * i + b] = (byte) (value >> (8 * b));
      }
    }
    return frame;
  }

  private static List<byte[]> frames(Samples samples) {
    List<byte[]> frames = new ArrayList<>();
    for (int first = 0; first < samples.timesNs.size(); first += STRAP_FRAME) {
      frames.add(frame(samples, first, Math.min(STRAP_FRAME, samples.timesNs.size() - first)));
    }
    return frames;
  }

  private static List<EcgStream.Update> stream(List<byte[]> frames) {
    List<EcgStream.Update> updates = new ArrayList<>();
    try (EcgStream stream = new EcgStream(WINDOW_MS, 35, StressAnalyzer.DB_KEP, true)) {
      for (byte[] frame : frames) {
        updates.add(stream.addFrame(frame));
      }
      updates.add(stream.finish());
      assertEquals(STRAP_RATE_HZ, stream.getEstimatedRateHz(), RATE_TOLERANCE_HZ);
    }
    return updates;
  }

  /** The native stream's beats over the same frames, as "sample ns" pairs in order. */
  private static List<String> nativeBeats(List<byte[]> frames, Path folder)
      throws IOException, InterruptedException {
    StringBuilder hex = new StringBuilder();
    for (byte[] frame : frames) {
      for (byte b : frame) {
        hex.append(String.format("%02x", b & 0xFF));
      }
      hex.append('\n');
    }
    Path listed = folder.resolve("frames.txt");
    Files.write(listed, hex.toString().getBytes(StandardCharsets.US_ASCII));
    Process replay =
        new ProcessBuilder(
                System.getProperty("kep.stream_replay"), listed.toString(), Long.toString(WINDOW_MS))
            .redirectErrorStream(true)
            .start();
    byte[] out = readAll(replay);
    assertEquals(0, replay.waitFor());
    List<String> beats = new ArrayList<>();
    Matcher beat = Pattern.compile("\\[(\\d+), (\\d+)\\]").matcher(new String(out, "UTF-8"));
    while (beat.find()) {
      beats.add(beat.group(1) + " " + beat.group(2));
    }
    return beats;
  }

  private static byte[] readAll(Process process) throws IOException {
    java.io.ByteArrayOutputStream out = new java.io.ByteArrayOutputStream();
    byte[] buffer = new byte[1 << 16];
    for (int n; (n = process.getInputStream().read(buffer)) > 0; ) {
      out.write(buffer, 0, n);
    }
    return out.toByteArray();
  }

  @Test
  void strapRecordingGivesTheNativeStreamsBeats(@TempDir Path folder) throws Exception {
    List<byte[]> frames = frames(recording());
    List<String> beats = new ArrayList<>();
    for (EcgStream.Update update : stream(frames)) {
      assertFalse(update.isSkipped(), update.getSkipReason());
      assertEquals(0, update.getBreakCount());
      long[] samples = update.getBeatSamples();
      long[] times = update.getBeatTimesNs();
      for (int i = 0; i < samples.length; i++) {
        beats.add(samples[i] + " " + times[i]);
      }
    }
    assertTrue(beats.size() > 100, "beats: " + beats.size());
    assertEquals(nativeBeats(frames, folder), beats);
  }

  // The figures after each interval are a StressMonitor's fed the same intervals.
  @Test
  void figuresAfterEachIntervalAreTheMonitorsOfThoseIntervals() throws IOException {
    int intervals = 0;
    try (StressMonitor monitor = new StressMonitor(WINDOW_MS, 35, StressAnalyzer.DB_KEP, true)) {
      for (EcgStream.Update update : stream(frames(recording()))) {
        long[] ms = update.getIntervalsMs();
        StressMonitor.Figures[] figures = update.getFigures();
        assertEquals(ms.length, figures.length);
        for (int i = 0; i < ms.length; i++) {
          assertEquals(0, update.getLeftOutMs()[i], "no break, nothing left out");
          int answer = monitor.addRRInterval((int) ms[i]);
          assertEquals(answer != StressMonitor.REJECTED, update.getAccepted()[i]);
          StressMonitor.Figures expected = monitor.current();
          assertEquals(expected.getTimeMs(), figures[i].getTimeMs());
          assertEquals(expected.getCount(), figures[i].getCount());
          assertEquals(Double.doubleToLongBits(expected.getScore()),
              Double.doubleToLongBits(figures[i].getScore()));
          assertEquals(Double.doubleToLongBits(expected.getRmssdMs()),
              Double.doubleToLongBits(figures[i].getRmssdMs()));
          assertEquals(Double.doubleToLongBits(expected.getLfMs2()),
              Double.doubleToLongBits(figures[i].getLfMs2()));
          intervals++;
        }
      }
    }
    assertTrue(intervals > 100);
  }

  @Test
  void lostFrameIsAGapAndARefusedFrameIsSkippedWithItsReason() throws IOException {
    Samples samples = recording();
    List<byte[]> frames = frames(samples);
    frames.remove(100);
    byte[] compressed = frames.get(50).clone();
    compressed[9] = (byte) 0x80;
    frames.set(50, compressed);
    List<EcgStream.Update> updates = stream(frames);
    assertTrue(updates.get(50).isSkipped());
    assertTrue(updates.get(50).getSkipReason().contains("delta-compressed"));
    assertTrue(updates.get(50).getSkipReason().contains("byte 9"));
    List<Long> breaks = new ArrayList<>();
    for (EcgStream.Update update : updates) {
      for (int i = 0; i < update.getBreakCount(); i++) {
        assertEquals(EcgStream.BreakKind.GAP, update.getBreakKind(i));
        breaks.add(update.getBreakSample(i));
      }
    }
    // The refused frame's samples are missing too: both are gaps, at the frames after them.
    long sentBefore = 50L * STRAP_FRAME;
    assertEquals(2, breaks.size());
    assertEquals(sentBefore, (long) breaks.get(0));
    assertEquals(99L * STRAP_FRAME, (long) breaks.get(1));
  }

  @Test
  void savedRowsAreTheSamplesWithTheirTimes() throws IOException {
    Samples samples = recording();
    EcgStream.Update update = stream(frames(samples)).get(1);
    String[] rows = update.getSavedRows().split("\n");
    long[] times = update.getSampleTimesNs();
    int[] values = update.getSamplesUv();
    assertEquals(STRAP_FRAME, rows.length);
    for (int i = 0; i < rows.length; i++) {
      String[] columns = rows[i].split(",", -1);
      assertEquals(4, columns.length);
      assertEquals(times[i], Long.parseLong(columns[0]));
      assertEquals(values[i], Integer.parseInt(columns[1].replace(".", "")));
      assertEquals(samples.microvolts.get(STRAP_FRAME + i).intValue(), values[i]);
    }
    assertEquals("time,ecg,hr,rr\n", EcgStream.SAVED_STREAM_HEADER);
  }

  @Test
  void closedStreamRefusesEveryCallButClose() {
    EcgStream stream = new EcgStream();
    stream.close();
    stream.close();
    assertThrows(IllegalStateException.class, () -> stream.addFrame(new byte[0]));
    assertThrows(IllegalStateException.class, stream::finish);
    assertThrows(IllegalStateException.class, stream::current);
    assertThrows(IllegalArgumentException.class, () -> new EcgStream(1, 35, 0, true));
    try (EcgStream open = new EcgStream()) {
      assertThrows(NullPointerException.class, () -> open.addFrame(null));
    }
  }
}
