package com.tov.kep.jiv.android.stressanalyzer;

/** Expected results worked out independently of the library. */
final class Expected {
  /** 800, 810, 800: successive differences 10 and -10, so the RMSSD is exactly 10 ms. */
  static final int[] SERIES_RMSSD_10 = {800, 810, 800};

  /** Demonstration set 0, in order. */
  static final int[] DEMO_SET = {
    895, 841, 815, 848, 867, 823, 974, 974, 827, 820, 811, 766, 792, 757, 792, 830, 854, 800,
    843, 916, 849, 810, 820, 852, 866, 871, 877, 883, 845, 884, 926, 902, 896, 898, 887
  };

  private Expected() {}

  static double rmssd(int[] series) {
    double sumOfSquares = 0.0;
    for (int i = 1; i < series.length; i++) {
      double diff = series[i] - series[i - 1];
      sumOfSquares += diff * diff;
    }
    return Math.sqrt(sumOfSquares / (series.length - 1));
  }

  /** Unclamped score of an RMSSD of at least 1 ms against an age band's norms. */
  static double score(double rmssd, double mu, double sd) {
    return (Math.log(1000.0 / rmssd) - mu) / sd;
  }

  static int sum(int[] series) {
    int total = 0;
    for (int rri : series) {
      total += rri;
    }
    return total;
  }
}
