package com.tov.kep.jiv.android.stressanalyzer;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.stream.Stream;

/**
 * The tables of cases that the C++ decoders' tests read too: a case a line, '|' between columns,
 * '#' before a comment line; values written as bytes in hex.
 */
final class CaseTable {
  private CaseTable() {}

  /** The rows of the table at the path in system property {@code property}, columns trimmed. */
  static Stream<String[]> rows(String property) throws IOException {
    Path table = Paths.get(System.getProperty(property));
    return Files.readAllLines(table, StandardCharsets.UTF_8).stream()
        .filter(line -> !line.isEmpty() && !line.startsWith("#"))
        .map(line -> Arrays.stream(line.split("\\|")).map(String::trim).toArray(String[]::new));
  }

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

  /** A table's column of bytes, where '' is the empty value. */
  static byte[] bytesColumn(String column) {
    return bytes(column.equals("''") ? "" : column);
  }
}
