// Native methods of the Java class com.tov.kep.jiv.android.stressanalyzer.BeatDetector: each
// Java object owns one queued beat detector behind a handle (its address as a Java long). The
// Java class validates the rate and the array ranges, serialises the calls on one object with a
// lock of its own and never passes a handle after close, so these functions only forward; none
// lets an exception reach the JVM.

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "beats/detector.h"
#include "jni/bridge.h"

namespace {

kep::beats::QueuedDetector* DetectorOf(jlong handle) {
  return kep::jni::ObjectOf<kep::beats::QueuedDetector>(handle);
}

// Samples are handed over in pieces of this many, through a buffer on the stack.
constexpr jsize kPiece = 1024;

}  // namespace

extern "C" {

// 0 when the detector's buffers cannot be allocated.
JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeCreate(
    JNIEnv* /*env*/, jclass /*type*/, jdouble rateHz) {
  try {
    kep::beats::DetectorOptions options;
    options.rateHz = rateHz;
    auto* detector = new kep::beats::QueuedDetector(options);
    return kep::jni::HandleOf(detector);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

JNIEXPORT void JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeDestroy(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  delete DetectorOf(handle);
}

// Takes samples[offset, offset + count) (the Java class checked the range); returns the beats
// waiting, or -1 when out of memory.
JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeAdd(
    JNIEnv* env, jclass /*type*/, jlong handle, jdoubleArray samples, jint offset, jint count) {
  jdouble piece[kPiece];
  try {
    for (jint done = 0; done < count;) {
      const jsize n = std::min<jsize>(kPiece, count - done);
      env->GetDoubleArrayRegion(samples, offset + done, n, piece);
      DetectorOf(handle)->Add(piece, static_cast<std::size_t>(n));
      done += n;
    }
    return static_cast<jint>(std::min<std::size_t>(DetectorOf(handle)->WaitingBeats(), INT32_MAX));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeFinish(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  try {
    DetectorOf(handle)->Finish();
    return static_cast<jint>(std::min<std::size_t>(DetectorOf(handle)->WaitingBeats(), INT32_MAX));
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Moves up to the arrays' length of waiting beats into them; returns how many.
JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeTakeBeats(
    JNIEnv* env, jclass /*type*/, jlong handle, jlongArray samples, jdoubleArray offsets) {
  const jsize capacity = std::min(env->GetArrayLength(samples), env->GetArrayLength(offsets));
  kep::beats::Beat beats[64];
  jlong sample[64];
  jdouble offset[64];
  jsize moved = 0;
  while (moved < capacity) {
    const auto got = static_cast<jsize>(DetectorOf(handle)->TakeBeats(
        beats, static_cast<std::size_t>(std::min<jsize>(64, capacity - moved))));
    if (got == 0) {
      break;
    }
    for (jsize i = 0; i < got; ++i) {
      sample[i] = beats[i].sample;
      offset[i] = beats[i].offset;
    }
    env->SetLongArrayRegion(samples, moved, got, sample);
    env->SetDoubleArrayRegion(offsets, moved, got, offset);
    moved += got;
  }
  return moved;
}

// The stretches with no usable signal that ended, as triples begin, end, kind in `stretches`
// (up to its length / 3 of them); returns how many.
JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeTakeStretches(
    JNIEnv* env, jclass /*type*/, jlong handle, jlongArray stretches) {
  const jsize capacity = env->GetArrayLength(stretches) / 3;
  jsize moved = 0;
  kep::beats::Stretch stretch;
  while (moved < capacity && DetectorOf(handle)->TakeStretches(&stretch, 1) == 1) {
    const jlong triple[3] = {stretch.begin, stretch.end, static_cast<jlong>(stretch.kind)};
    env->SetLongArrayRegion(stretches, 3 * moved, 3, triple);
    ++moved;
  }
  return moved;
}

// 0 when done, -1 when out of memory (the detector as it was).
JNIEXPORT jint JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeReset(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  try {
    DetectorOf(handle)->Reset();
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

JNIEXPORT jlong JNICALL
Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeMaxDelaySamples(JNIEnv* /*env*/,
                                                                               jclass /*type*/,
                                                                               jlong handle) {
  return DetectorOf(handle)->GetDetector().MaxDelaySamples();
}

JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_nativeSampleCount(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  return DetectorOf(handle)->GetDetector().SampleCount();
}

}  // extern "C"
