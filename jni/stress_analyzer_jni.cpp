// Native methods of the Java class com.tov.kep.jiv.android.stressanalyzer.StressAnalyzer.
//
// Each method forwards its Java arguments to the library's one analyzer and returns the result
// unchanged. The JNI environment and the object or class reference are not read, so the Java side
// may declare the methods static or per instance: every call reaches the same analyzer. The
// analyzer is not safe for overlapping calls, and no Java declaration can be trusted to prevent
// them (synchronized instance methods lock only their own instance), so every method holds the
// bridge's one lock for the whole call.

#include <jni.h>

#include <mutex>

#include "engine/stress_analyzer.h"

// addRRInterval hands the 32 bits of the Java int to the analyzer as an unsigned value.
static_assert(sizeof(jint) == sizeof(unsigned), "a Java int must fit an unsigned exactly");

namespace {

// Built by the default constructor (window 30000 ms) while the library's static initialisers run,
// destroyed by the exit handler that its construction registers. Internal linkage keeps it out of
// the export table.
CKEPStressAnalyzer g_stressAnalyzer;

// Serialises the five methods. Constant-initialised, so it is ready before any call can come.
std::mutex g_callLock;

// Locking can fail only on a broken mutex; noexcept turns that into termination rather than an
// exception unwinding into the JVM.
std::lock_guard<std::mutex> LockAnalyzer() noexcept {
  return std::lock_guard<std::mutex>(g_callLock);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL
Java_com_tov_kep_jiv_android_stressanalyzer_StressAnalyzer_initializeStressAnalyzer(
    JNIEnv* /*env*/, jobject /*objectOrClass*/, jint windowMs) {
  const auto lock = LockAnalyzer();
  g_stressAnalyzer.Initialize(windowMs);
}

JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressAnalyzer_addRRInterval(
    JNIEnv* /*env*/, jobject /*objectOrClass*/, jint rriMs) {
  const auto lock = LockAnalyzer();
  return g_stressAnalyzer.AddRRI(static_cast<unsigned>(rriMs));
}

JNIEXPORT jdouble JNICALL
Java_com_tov_kep_jiv_android_stressanalyzer_StressAnalyzer_calcStressScore(
    JNIEnv* /*env*/, jobject /*objectOrClass*/, jint age, jint dbType) {
  const auto lock = LockAnalyzer();
  return g_stressAnalyzer.CalcStressScore(age, dbType);
}

JNIEXPORT jint JNICALL
Java_com_tov_kep_jiv_android_stressanalyzer_StressAnalyzer_getCalculatedStressIndex(
    JNIEnv* /*env*/, jobject /*objectOrClass*/) {
  const auto lock = LockAnalyzer();
  return g_stressAnalyzer.GetStressIndex();
}

JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressAnalyzer_addDummyData(
    JNIEnv* /*env*/, jobject /*objectOrClass*/, jint set) {
  const auto lock = LockAnalyzer();
  return g_stressAnalyzer.AddDummyData(set);
}

}  // extern "C"
