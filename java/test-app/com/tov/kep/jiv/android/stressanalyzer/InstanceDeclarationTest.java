package com.tov.kep.jiv.android.stressanalyzer;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/** The library bound to a declaration with instance methods, in a JVM of its own. */
class InstanceDeclarationTest {
  @Test
  void twoInstancesDriveTheSameAnalyzer() {
    StressAnalyzer first = new StressAnalyzer();
    StressAnalyzer second = new StressAnalyzer();
    assertEquals(-3, second.getCalculatedStressIndex(), "no valid score after loading");

    first.initializeStressAnalyzer(30000);
    assertEquals(800, first.addRRInterval(800));
    assertEquals(1610, second.addRRInterval(810));
    assertEquals(2410, first.addRRInterval(800));
    // 800, 810, 800 has an RMSSD of 10 ms; age 35 against the KEP norms.
    double expected = (Math.log(1000.0 / 10.0) - 3.946681) / 0.456381;
    assertEquals(expected, second.calcStressScore(35, 0), 1e-12);
    assertEquals(4, first.getCalculatedStressIndex());

    assertEquals(0, second.addDummyData(0));
    assertEquals(-3, first.getCalculatedStressIndex(), "the demonstration intervals were accepted");
    assertEquals(2410 + 29911 + 800, first.addRRInterval(800));
  }
}
