package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tov.kep.jiv.android.stressanalyzer.HeartRateMeasurement.SensorContact;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Decoding of Heart Rate Measurement values; needs no native library. */
class HeartRateMeasurementTest {
  /** "10 48 00 04" as bytes; "" is the empty value. */
  static byte[] bytes(String hex) {
    if (hex.isEmpty()) {
      return new byte[0];
    }
    String[] parts = hex.split(" ");
    byte[] value = new byte[parts.length];
    for (int i = 0; i < parts.length; i++) {
      value[i] = (byte) Integer.parseInt(parts[i], 16);
    }
    return value;
  }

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

  // Flags: bit 0 uint16 heart rate, bit 1 contact detected, bit 2 contact supported, bit 3 energy
  // expended, bit 4 RR intervals; bits 5..7 reserved. Columns: value | heart rate | contact |
  // energy expended ("-" absent) | raw RR intervals | RR intervals in ms.
  @ParameterizedTest(name = "[{0}]")
  @CsvSource(
      delimiter = '|',
      value = {
        "00 48 | 72 | NOT_SUPPORTED | - | - | -",
        "00 FF | 255 | NOT_SUPPORTED | - | - | -",
        "01 48 00 | 72 | NOT_SUPPORTED | - | - | -",
        "01 34 12 | 4660 | NOT_SUPPORTED | - | - | -",
        "01 FF FF | 65535 | NOT_SUPPORTED | - | - | -",
        "02 48 | 72 | NOT_SUPPORTED | - | - | -",
        "04 48 | 72 | NOT_DETECTED | - | - | -",
        "06 48 | 72 | DETECTED | - | - | -",
        "E0 48 | 72 | NOT_SUPPORTED | - | - | -",
        "08 48 34 12 | 72 | NOT_SUPPORTED | 4660 | - | -",
        "09 48 00 FF FF | 72 | NOT_SUPPORTED | 65535 | - | -",
        "0E 48 00 00 | 72 | DETECTED | 0 | - | -",
        "10 48 00 04 | 72 | NOT_SUPPORTED | - | 1024 | 1000",
        "10 48 00 04 01 00 40 00 34 03 | 72 | NOT_SUPPORTED | - | 1024 1 64 820 | 1000 1 63 801",
        "11 48 00 00 04 | 72 | NOT_SUPPORTED | - | 1024 | 1000",
        "16 3C C0 03 80 02 | 60 | DETECTED | - | 960 640 | 938 625",
        "18 48 34 12 00 04 00 03 | 72 | NOT_SUPPORTED | 4660 | 1024 768 | 1000 750",
        "1F 48 00 34 12 FF FF 00 00 | 72 | DETECTED | 4660 | 65535 0 | 63999 0",
        "F4 B4 00 04 | 180 | NOT_DETECTED | - | 1024 | 1000"
      })
  void decodesEveryFieldTheFlagsAnnounce(
      String packet,
      int heartRate,
      SensorContact contact,
      String energy,
      String rawRR,
      String rrMs) {
    HeartRateMeasurement measurement = HeartRateMeasurement.parse(bytes(packet));
    assertEquals(heartRate, measurement.getHeartRate(), "heart rate");
    assertEquals(contact, measurement.getSensorContact(), "sensor contact");
    assertEquals(!energy.equals("-"), measurement.hasEnergyExpended(), "energy expended present");
    if (measurement.hasEnergyExpended()) {
      assertEquals(Integer.parseInt(energy), measurement.getEnergyExpended(), "energy expended");
    } else {
      assertThrows(IllegalStateException.class, measurement::getEnergyExpended);
    }
    assertArrayEquals(ints(rawRR), measurement.getRawRRIntervals(), "raw RR intervals");
    assertArrayEquals(ints(rrMs), measurement.getRRIntervalsMs(), "RR intervals in ms");
  }

  // ms = raw * 1000 / 1024 to the nearest, halves up. Raw values of 64 (mod 128) are exact halves.
  @ParameterizedTest(name = "{0} units = {1} ms")
  @CsvSource({
    "0, 0", "1, 1", "2, 2", "63, 62", "64, 63", "65, 63", "192, 188", "512, 500", "960, 938",
    "1023, 999", "1024, 1000", "1025, 1001", "1600, 1563", "65535, 63999"
  })
  void roundsToTheNearestMillisecondHalvesUp(int raw, int expectedMs) {
    byte[] packet = {0x10, 72, (byte) raw, (byte) (raw >>> 8)};
    int[] ms = HeartRateMeasurement.parse(packet).getRRIntervalsMs();
    assertArrayEquals(new int[] {expectedMs}, ms);
  }

  @ParameterizedTest(name = "[{0}]")
  @CsvSource(
      delimiter = '|',
      value = {
        "''                   | flags missing (it needs 1 byte at offset 0; the value has 0 bytes)",
        "00                   | heart rate (uint8) missing (it needs 1 byte at offset 1; the value has 1 byte)",
        "01 48                | heart rate (uint16) missing",
        "08 48 34             | energy expended missing",
        "09 48 00 34          | energy expended missing",
        "10 48                | announces RR intervals but has none",
        "18 48 34 12          | announces RR intervals but has none",
        "10 48 00             | ends inside an RR interval",
        "18 48 34 12 00 04 01 | ends inside an RR interval"
      })
  void malformedValueIsRejectedNamingWhatIsMissing(String packet, String missing) {
    IllegalArgumentException thrown =
        assertThrows(
            IllegalArgumentException.class, () -> HeartRateMeasurement.parse(bytes(packet)));
    String message = thrown.getMessage();
    assertTrue(message.contains(missing), message);
    String field = missing.split(" missing")[0];
    assertEquals(message.indexOf(field), message.lastIndexOf(field), "names the field once");
  }

  @Test
  void nullIsRejected() {
    assertThrows(NullPointerException.class, () -> HeartRateMeasurement.parse(null));
  }

  @Test
  void decodedValuesCannotBeChangedThroughTheArrays() {
    byte[] packet = bytes("10 48 00 04");
    HeartRateMeasurement measurement = HeartRateMeasurement.parse(packet);
    measurement.getRawRRIntervals()[0] = 1;
    measurement.getRRIntervalsMs()[0] = 1;
    packet[2] = 0;
    assertArrayEquals(new int[] {1024}, measurement.getRawRRIntervals());
    assertArrayEquals(new int[] {1000}, measurement.getRRIntervalsMs());
  }
}
