// Native methods of the Java class com.tov.kep.jiv.android.stressanalyzer.StressMonitor: each
// Java object owns one live monitor behind a handle (its address as a Java long). The Java class
// validates the settings, serialises the calls on one object with a lock of its own and never
// passes a handle after close, so these functions only forward; none lets an exception reach the
// JVM.

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "jni/bridge.h"
#include "monitor/monitor.h"

namespace {

kep::monitor::Monitor* MonitorOf(jlong handle) {
  return kep::jni::ObjectOf<kep::monitor::Monitor>(handle);
}

// Monitors created and not yet destroyed, for the tests of the Java class's release.
std::atomic<jlong> g_liveMonitors{0};

}  // namespace

extern "C" {

// 0 when the monitor's storage cannot be allocated.
JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_nativeCreate(
    JNIEnv* /*env*/, jclass /*type*/, jlong windowMs, jint age, jint db, jboolean spectrum) {
  try {
    auto* monitor = new kep::monitor::Monitor({windowMs, age, db, spectrum == JNI_TRUE});
    g_liveMonitors.fetch_add(1, std::memory_order_relaxed);
    return kep::jni::HandleOf(monitor);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

JNIEXPORT void JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_nativeDestroy(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  delete MonitorOf(handle);
  g_liveMonitors.fetch_sub(1, std::memory_order_relaxed);
}

// The Java int as a signed value: a negative one is rejected and takes no time.
JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_nativeAdd(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle, jint valueMs) {
  return MonitorOf(handle)->AddValue(valueMs);
}

JNIEXPORT void JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_nativeReset(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  MonitorOf(handle)->Reset();
}

// Every figure in the order of kep::monitor::NamedFigures into `figures` (NaN where one does not
// exist); nothing if the array is shorter.
JNIEXPORT void JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_nativeRead(
    JNIEnv* env, jclass /*type*/, jlong handle, jdoubleArray figures) {
  if (env->GetArrayLength(figures) < static_cast<jsize>(kep::monitor::kFigureCount)) {
    return;
  }
  const auto values = kep::jni::FigureValues(MonitorOf(handle)->Current());
  env->SetDoubleArrayRegion(figures, 0, static_cast<jsize>(values.size()), values.data());
}

// The time exactly, which the figures' doubles hold only up to 2^53 ms; the monitor's clock ends
// at INT64_MAX, so it fits a Java long.
JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_nativeTimeMs(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  static_assert(kep::monitor::kLastTimeMs <= static_cast<std::uint64_t>(INT64_MAX), "a long");
  return static_cast<jlong>(MonitorOf(handle)->TimeMs());
}

JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_nativeLiveCount(
    JNIEnv* /*env*/, jclass /*type*/) {
  return g_liveMonitors.load(std::memory_order_relaxed);
}

}  // extern "C"
