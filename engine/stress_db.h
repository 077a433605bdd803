#pragma once

#include <cstring>

#include "stress_export.h"

// The library's built-in norms of ln(1000 / RMSSD), RMSSD in ms, by age band. Every int age maps to
// a band: the lowest band is open downward, the highest open upward.
class KEP_STRESS_API CStressDB {
 public:
  // Band index of the age (years, any int): 0 for 19 and below, then one band per decade.
  virtual int GetAgeIndex(int age) = 0;
  // Reference mean of ln(1000 / RMSSD) for the age's band.
  virtual double GetAgeMu(int age) = 0;
  // Reference standard deviation of ln(1000 / RMSSD) for the age's band; always positive.
  virtual double GetAgeStd(int age) = 0;
  // Declared after the lookups so that they keep the first three vtable slots.
  virtual ~CStressDB() = default;

  char m_name[256];  // NUL-terminated name, set once at creation
  int m_type;        // type id: 1 HeartMath, 0 KEP

 protected:
  CStressDB(const char* name, int type) : m_type(type) {
    std::memcpy(m_name, name, std::strlen(name) + 1);
  }

  // Band of the age: 0 for 19 and below, then one per decade up to `last`, which is open upward.
  static int BandOf(int age, int last) {
    if (age < 20) {
      return 0;
    }
    const int band = age / 10 - 1;
    return band < last ? band : last;
  }
};

// Eight bands: 19 and below, 20-29, ..., 70-79, 80 and above. Type id 1.
class KEP_STRESS_API CHeartMathStressDB : public CStressDB {
 public:
  CHeartMathStressDB() : CStressDB("HEARTMATH DB", 1) {}

  int GetAgeIndex(int age) override { return BandOf(age, 7); }
  double GetAgeMu(int age) override { return kAgeMu[GetAgeIndex(age)]; }
  double GetAgeStd(int age) override { return kAgeStd[GetAgeIndex(age)]; }

  static constexpr double kAgeMu[8] = {3.24671, 3.53055, 3.7059,  3.85194,
                                       4.09882, 4.27412, 4.24359, 4.43323};
  static constexpr double kAgeStd[8] = {0.46742, 0.54867, 0.60428, 0.59359,
                                        0.59665, 0.6093,  0.63136, 0.64858};
};

// Six bands: 19 and below, 20-29, ..., 50-59, 60 and above. Type id 0; the default database.
class KEP_STRESS_API CKEPStressDB : public CStressDB {
 public:
  CKEPStressDB() : CStressDB("KEP DB", 0) {}

  int GetAgeIndex(int age) override { return BandOf(age, 5); }
  double GetAgeMu(int age) override { return kAgeMu[GetAgeIndex(age)]; }
  double GetAgeStd(int age) override { return kAgeStd[GetAgeIndex(age)]; }

  static constexpr double kAgeMu[6] = {3.209303, 3.740639, 3.946681, 4.074828, 4.253924, 4.39557};
  static constexpr double kAgeStd[6] = {0.47866, 0.481592, 0.456381, 0.512707, 0.619627, 0.76533};
};
