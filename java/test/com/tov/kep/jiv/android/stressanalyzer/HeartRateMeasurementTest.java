package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tov.kep.jiv.android.stressanalyzer.HeartRateMeasurement.SensorContact;
import java.io.IOException;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Decoding of Heart Rate Measurement values; needs no native library. */
class HeartRateMeasurementTest {
  /** "1024 1" as ints; "-" is none. */
  private static int[] ints(String list) {
    if (list.equals("-")) {
      return new int[0];
    }
    String[] parts = list.split(" ");
    int[] values = new int[parts.length];
    for (int i = 0; i < parts.length; i++) {
      values[i] = Integer.parseInt(parts[i]);
    }
    return values;
  }

  /** The rows of the table of cases that the C++ decoder's test reads too. */
  private static Stream<String[]> rows() throws IOException {
    return CaseTable.rows("kep.heart_rate_cases");
  }

  // Columns: value | heart rate | contact | energy expended ("-" absent) | raw RR | RR in ms.
  static Stream<Arguments> decodedValues() throws IOException {
    return rows().filter(row -> row.length == 6).map(row -> Arguments.of((Object[]) row));
  }

  // Columns: value | what the message says is missing.
  static Stream<Arguments> malformedValues() throws IOException {
    return rows().filter(row -> row.length == 2).map(row -> Arguments.of((Object[]) row));
  }

  @ParameterizedTest(name = "[{0}]")
  @MethodSource("decodedValues")
  void decodesEveryFieldTheFlagsAnnounce(
      String packet, String heartRate, String contact, String energy, String rawRR, String rrMs) {
    HeartRateMeasurement measurement = HeartRateMeasurement.parse(CaseTable.bytesColumn(packet));
    assertEquals(Integer.parseInt(heartRate), measurement.getHeartRate(), "heart rate");
    assertEquals(SensorContact.valueOf(contact), measurement.getSensorContact(), "sensor contact");
    assertEquals(!energy.equals("-"), measurement.hasEnergyExpended(), "energy expended present");
    if (measurement.hasEnergyExpended()) {
      assertEquals(Integer.parseInt(energy), measurement.getEnergyExpended(), "energy expended");
    } else {
      assertThrows(IllegalStateException.class, measurement::getEnergyExpended);
    }
    assertArrayEquals(ints(rawRR), measurement.getRawRRIntervals(), "raw RR intervals");
    assertArrayEquals(ints(rrMs), measurement.getRRIntervalsMs(), "RR intervals in ms");
  }

  @ParameterizedTest(name = "[{0}]")
  @MethodSource("malformedValues")
  void malformedValueIsRejectedNamingWhatIsMissing(String packet, String missing) {
    IllegalArgumentException thrown =
        assertThrows(
            IllegalArgumentException.class,
            () -> HeartRateMeasurement.parse(CaseTable.bytesColumn(packet)));
    String message = thrown.getMessage();
    assertTrue(message.contains(missing), message);
    String field = missing.split(" missing")[0];
    assertEquals(message.indexOf(field), message.lastIndexOf(field), "names the field once");
  }

  @Test
  void theTableOfCasesIsRead() throws IOException {
    assertTrue(decodedValues().count() > 10 && malformedValues().count() > 5, "table not read");
  }

  @Test
  void nullIsRejected() {
    assertThrows(NullPointerException.class, () -> HeartRateMeasurement.parse(null));
  }

  @Test
  void decodedValuesCannotBeChangedThroughTheArrays() {
    byte[] packet = CaseTable.bytes("10 48 00 04");
    HeartRateMeasurement measurement = HeartRateMeasurement.parse(packet);
    measurement.getRawRRIntervals()[0] = 1;
    measurement.getRRIntervalsMs()[0] = 1;
    packet[2] = 0;
    assertArrayEquals(new int[] {1024}, measurement.getRawRRIntervals());
    assertArrayEquals(new int[] {1000}, measurement.getRRIntervalsMs());
  }
}
