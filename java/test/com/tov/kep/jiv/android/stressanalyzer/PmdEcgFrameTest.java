package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** ECG frames of the measurement service decoded through the native library. */
class PmdEcgFrameTest {
  /**
   * The rows of the table of cases that the C++ decoder's test reads too: frame | ok | time stamp
   * | samples, or frame | refused | byte offset | what the message says.
   */
  private static Stream<String[]> rows() throws IOException {
    return CaseTable.rows("kep.pmd_ecg_cases");
  }

  static Stream<Arguments> decodedFrames() throws IOException {
    return rows().filter(row -> row[1].equals("ok")).map(row -> Arguments.of((Object[]) row));
  }

  static Stream<Arguments> refusedFrames() throws IOException {
    return rows().filter(row -> row[1].equals("refused")).map(row -> Arguments.of((Object[]) row));
  }

  private static int[] samplesOf(String list) {
    return Arrays.stream(list.split(" ")).mapToInt(Integer::parseInt).toArray();
  }

  @ParameterizedTest(name = "[{0}]")
  @MethodSource("decodedFrames")
  void decodesTheTimeStampAndTheMicrovolts(
      String frame, String verdict, String timeStamp, String samples) {
    PmdEcgFrame decoded = PmdEcgFrame.decode(CaseTable.bytesColumn(frame));
    assertEquals(timeStamp, Long.toUnsignedString(decoded.getTimeStampNs()), "time stamp");
    assertArrayEquals(samplesOf(samples), decoded.getSamplesUv(), "samples");
  }

  @ParameterizedTest(name = "[{0}]")
  @MethodSource("refusedFrames")
  void refusesNamingTheByte(String frame, String verdict, String offset, String words) {
    IllegalArgumentException thrown =
        assertThrows(
            IllegalArgumentException.class, () -> PmdEcgFrame.decode(CaseTable.bytesColumn(frame)));
    String message = thrown.getMessage();
    assertTrue(message.contains(words), message);
    assertTrue(
        message.contains("byte " + offset) || message.contains("has " + offset + " byte"), message);
  }

  @Test
  void theTableOfCasesIsRead() throws IOException {
    assertTrue(decodedFrames().count() > 4 && refusedFrames().count() > 10, "table not read");
  }

  @Test
  void nullIsRejected() {
    assertThrows(NullPointerException.class, () -> PmdEcgFrame.decode(null));
  }

  @Test
  void samplesCannotBeChangedThroughTheArray() {
    PmdEcgFrame decoded =
        PmdEcgFrame.decode(CaseTable.bytes("00 00 00 00 00 00 00 00 00 00 01 00 00"));
    decoded.getSamplesUv()[0] = 7;
    assertArrayEquals(new int[] {1}, decoded.getSamplesUv());
  }

  @Test
  void commandsAndNamesAreTheServicesOwn() {
    byte[] start = PmdEcgFrame.startEcgCommand();
    assertEquals(10, start.length);
    assertEquals(2, start[0], "request measurement start");
    assertEquals(0, start[1], "of type ECG");
    assertEquals(130, (start[4] & 0xFF) | (start[5] & 0xFF) << 8, "sample rate");
    assertEquals(14, (start[8] & 0xFF) | (start[9] & 0xFF) << 8, "resolution");
    assertArrayEquals(new byte[] {3, 0}, PmdEcgFrame.stopEcgCommand());
    start[0] = 9;
    assertEquals(2, PmdEcgFrame.startEcgCommand()[0], "a copy each time");
    assertEquals("fb005c80-02e7-f387-1cad-8acd2d8df0c8", PmdEcgFrame.SERVICE_UUID);
    assertTrue(PmdEcgFrame.CONTROL_POINT_UUID.startsWith("fb005c81-"));
    assertTrue(PmdEcgFrame.DATA_UUID.startsWith("fb005c82-"));
    assertEquals(946_684_800L * 1_000_000_000L, PmdEcgFrame.EPOCH_UNIX_NS);
  }
}
