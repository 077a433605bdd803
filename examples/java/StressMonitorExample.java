import com.tov.kep.jiv.android.stressanalyzer.StressMonitor;

/** The live monitor: {@code StressMonitorExample FILE} prints the last 5 minutes' figures. */
public final class StressMonitorExample {
  public static void main(String[] args) throws Exception {
    try (StressMonitor monitor = new StressMonitor()) { // 5 min, age 35, KEP norms, spectrum
      for (int rri : ReadValues.from(args[0])) {
        monitor.addRRInterval(rri); // REJECTED (-1) for an implausible interval; its time passes
      }
      StressMonitor.Figures f = monitor.current();
      System.out.println("time_ms " + f.getTimeMs());
      System.out.println("count " + f.getCount());
      System.out.println("rmssd_ms " + f.getRmssdMs());
      System.out.println("lf_hf " + f.getLfHf());
      System.out.println("coherence " + f.getCoherence());
      System.out.println("score " + f.getScore());
      System.out.println("index " + f.getIndex());
    }
  }
}
