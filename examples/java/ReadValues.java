import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.List;
import java.util.stream.Collectors;

/** Reads a list of RR intervals, one whole number of ms a line ('#' and blank lines skipped). */
final class ReadValues {
  private ReadValues() {}

  static int[] from(String path) throws IOException {
    List<String> lines =
        Files.readAllLines(Paths.get(path)).stream()
            .map(String::trim)
            .filter(line -> !line.isEmpty() && !line.startsWith("#"))
            .collect(Collectors.toList());
    return lines.stream().mapToInt(Integer::parseInt).toArray();
  }
}
