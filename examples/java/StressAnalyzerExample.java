import com.tov.kep.jiv.android.stressanalyzer.StressAnalyzer;

/** A measurement as the app makes it: {@code StressAnalyzerExample FILE} prints score and index. */
public final class StressAnalyzerExample {
  public static void main(String[] args) throws Exception {
    StressAnalyzer.initializeStressAnalyzer(StressAnalyzer.DEFAULT_WINDOW_MS);
    for (int rri : ReadValues.from(args[0])) {
      StressAnalyzer.addRRInterval(rri); // REJECTED (-1) for an implausible interval
    }
    double score = StressAnalyzer.calcStressScore(35, StressAnalyzer.DB_KEP);
    System.out.println("score " + score); // NO_SCORE (9999.0) with fewer than three intervals
    System.out.println("index " + StressAnalyzer.getCalculatedStressIndex());
  }
}
