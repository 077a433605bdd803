// Native methods of the Java class com.tov.kep.jiv.android.stressanalyzer.PmdEcgFrame: the
// readers' decoder of a chest strap's ECG frames and the service's names and commands. None lets
// an exception reach the JVM: a failed allocation of the JVM's leaves its OutOfMemoryError
// pending and returns null.

#include <jni.h>

#include <cstdint>
#include <new>
#include <string>

#include "readers/pmd_ecg.h"

static_assert(kep::readers::kPmdEpochUnixNs <= static_cast<std::uint64_t>(INT64_MAX), "a long");

extern "C" {

JNIEXPORT jstring JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_nativeName(
    JNIEnv* env, jclass /*type*/, jint which) {
  const char* const names[] = {kep::readers::kPmdServiceUuid, kep::readers::kPmdControlPointUuid,
                               kep::readers::kPmdDataUuid};
  return which >= 0 && which < 3 ? env->NewStringUTF(names[which]) : nullptr;
}

JNIEXPORT jbyteArray JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_nativeCommand(
    JNIEnv* env, jclass /*type*/, jboolean start) {
  const std::uint8_t* bytes =
      start == JNI_TRUE ? kep::readers::kPmdStartEcg.data() : kep::readers::kPmdStopEcg.data();
  const auto size = static_cast<jsize>(start == JNI_TRUE ? kep::readers::kPmdStartEcg.size()
                                                         : kep::readers::kPmdStopEcg.size());
  jbyteArray command = env->NewByteArray(size);
  if (command != nullptr) {
    env->SetByteArrayRegion(command, 0, size, reinterpret_cast<const jbyte*>(bytes));
  }
  return command;
}

JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_nativeEpochUnixNs(
    JNIEnv* /*env*/, jclass /*type*/) {
  return static_cast<jlong>(kep::readers::kPmdEpochUnixNs);
}

// The samples as an int[] with the time stamp in timeStamp[0], or the problem's message.
JNIEXPORT jobject JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_nativeDecode(
    JNIEnv* env, jclass /*type*/, jbyteArray value, jlongArray timeStamp) {
  const jsize size = env->GetArrayLength(value);
  jbyte* bytes = env->GetByteArrayElements(value, nullptr);
  if (bytes == nullptr) {
    return nullptr;
  }
  kep::readers::DecodedPmdFrame decoded;
  try {
    decoded = kep::readers::DecodePmdEcgFrame(reinterpret_cast<const std::uint8_t*>(bytes),
                                              static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    env->ReleaseByteArrayElements(value, bytes, JNI_ABORT);
    env->ThrowNew(env->FindClass("java/lang/OutOfMemoryError"), "no room for a decoded frame");
    return nullptr;
  }
  env->ReleaseByteArrayElements(value, bytes, JNI_ABORT);
  if (!decoded.frame) {
    std::string message;
    try {
      message = kep::readers::DescribePmdFrameProblem(*decoded.problem);
    } catch (const std::bad_alloc&) {
      message = "ECG frame refused";
    }
    return env->NewStringUTF(message.c_str());
  }
  const auto& samples = decoded.frame->samplesUv;
  jintArray out = env->NewIntArray(static_cast<jsize>(samples.size()));
  if (out == nullptr) {
    return nullptr;
  }
  static_assert(sizeof(jint) == sizeof(std::int32_t), "a sample is a Java int");
  env->SetIntArrayRegion(out, 0, static_cast<jsize>(samples.size()),
                         reinterpret_cast<const jint*>(samples.data()));
  const auto time = static_cast<jlong>(decoded.frame->timeStampNs);  // the bits of the u64
  env->SetLongArrayRegion(timeStamp, 0, 1, &time);
  return out;
}

}  // extern "C"
