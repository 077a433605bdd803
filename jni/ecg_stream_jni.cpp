// Native methods of the Java classes com.tov.kep.jiv.android.stressanalyzer.PmdEcgFrame (the
// readers' decoder of a chest strap's ECG frames and the service's names and commands) and
// EcgStream (the live path of such a stream). None lets an exception reach the JVM: a failed
// allocation leaves an OutOfMemoryError pending and returns null.

#include <jni.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "jni/bridge.h"
#include "monitor/monitor.h"
#include "readers/pmd_ecg.h"
#include "stream/ecg_stream.h"
#include "stream/saved_stream.h"

// Bridges two Java classes to native code in two halves. The first half is stateless: it hands out
// constants and decodes one frame per call, copying the bytes in and the samples out. The second
// half works on a handle: create allocates a stream together with its update, each added frame or
// the final finish fills that update, and the update is then copied into an array of Java arrays
// whose order the Java side relies on. Current figures and the estimated rate can be read from the
// same handle between those calls, and destroy ends its life.
static_assert(kep::readers::kPmdEpochUnixNs <= static_cast<std::uint64_t>(INT64_MAX), "a long");

namespace {

// ThrowNew only marks the exception as pending and C++ execution goes on, so callers return
// straight after this. If FindClass fails, it has already left an exception of its own pending,
// and there is nothing more to throw.
void ThrowOutOfMemory(JNIEnv* env) {
  jclass error = env->FindClass("java/lang/OutOfMemoryError");
  if (error != nullptr) {
    env->ThrowNew(error, "no room for the ECG stream's data");
  }
}

}  // namespace

extern "C" {

// The argument is an index: 0 gives the service, 1 the control point, 2 the data name. Anything
// else, negative values included, gives null without an exception.
JNIEXPORT jstring JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_nativeName(
    JNIEnv* env, jclass /*type*/, jint which) {
  const char* const names[] = {kep::readers::kPmdServiceUuid, kep::readers::kPmdControlPointUuid,
                               kep::readers::kPmdDataUuid};
  return which >= 0 && which < 3 ? env->NewStringUTF(names[which]) : nullptr;
}

JNIEXPORT jbyteArray JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_nativeCommand(
    JNIEnv* env, jclass /*type*/, jboolean start) {
  // Pointer and length are picked by the same condition in two statements; they must stay in step,
  // or the copy below would take one command's bytes with the other's length.
  const std::uint8_t* bytes =
      start == JNI_TRUE ? kep::readers::kPmdStartEcg.data() : kep::readers::kPmdStopEcg.data();
  const auto size = static_cast<jsize>(start == JNI_TRUE ? kep::readers::kPmdStartEcg.size()
                                                         : kep::readers::kPmdStopEcg.size());
  jbyteArray command = env->NewByteArray(size);
  // A null array means the JVM has an OutOfMemoryError pending, so the null is simply returned.
  if (command != nullptr) {
    env->SetByteArrayRegion(command, 0, size, reinterpret_cast<const jbyte*>(bytes));
  }
  return command;
}

JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_nativeEpochUnixNs(
    JNIEnv* /*env*/, jclass /*type*/) {
  // The cast keeps the value positive because the assertion at the top of the file bounds it by
  // INT64_MAX.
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
    // JNI_ABORT frees the elements without copying them back, which is enough because the bytes
    // are only read. Every path after GetByteArrayElements succeeded has to release them once.
    env->ReleaseByteArrayElements(value, bytes, JNI_ABORT);
    ThrowOutOfMemory(env);
    return nullptr;
  }
  // The bytes go back before the result is looked at, so what is read from decoded below must not
  // point into them.
  env->ReleaseByteArrayElements(value, bytes, JNI_ABORT);
  // A refused frame is an ordinary result and not an exception: the caller gets a String in place
  // of an int[] and tells the two apart by type. The timeStamp array is left untouched in this
  // case.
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
  // The reinterpret_cast below reads the samples as jints in place, without a converting copy, so
  // the sizes must agree. UpdateParts makes the same cast.
  static_assert(sizeof(jint) == sizeof(std::int32_t), "a sample is a Java int");
  env->SetIntArrayRegion(out, 0, static_cast<jsize>(samples.size()),
                         reinterpret_cast<const jint*>(samples.data()));
  // A stamp of 2^63 or more arrives in Java as a negative long, so it has to be treated there as
  // unsigned.
  const auto time = static_cast<jlong>(decoded.frame->timeStampNs);  // the bits of the u64
  env->SetLongArrayRegion(timeStamp, 0, 1, &time);
  return out;
}

}  // extern "C"

// ---- EcgStream: one native stream behind each Java object's handle. The Java class serialises the
// calls on one object and never passes a handle after close.

namespace {

// The native stream and the update it fills, one allocation.
struct JavaStream {
  explicit JavaStream(const kep::stream::StreamSettings& settings) : stream(settings) {}
  kep::stream::EcgStream stream;
  kep::stream::StreamUpdate update;
};

JavaStream* JavaStreamOf(jlong handle) {
  return kep::jni::ObjectOf<JavaStream>(handle);
}

// Returns null with an exception pending if the JVM has no room; an empty vector gives an array of
// length 0, not null.
jlongArray LongArray(JNIEnv* env, const std::vector<jlong>& values) {
  jlongArray array = env->NewLongArray(static_cast<jsize>(values.size()));
  if (array != nullptr) {
    env->SetLongArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  }
  return array;
}

// Pulls one field out of each item through the callable and widens it to jlong, keeping the items'
// order, so arrays made from the same list line up index by index.
template <typename Item, typename Field>
jlongArray LongsOf(JNIEnv* env, const std::vector<Item>& items, Field field) {
  std::vector<jlong> values;
  values.reserve(items.size());
  for (const Item& item : items) {
    values.push_back(static_cast<jlong>(field(item)));
  }
  return LongArray(env, values);
}

// The update's parts in the order EcgStream.Update takes them; null with an exception pending if
// the JVM has no room.
jobjectArray UpdateParts(JNIEnv* env, const kep::stream::StreamUpdate& update) {
  using kep::stream::TimedBeat;
  using kep::stream::TimedInterval;
  // Must equal the number of entries in the values list below and the number of parts the Java
  // side reads.
  constexpr jsize kParts = 14;
  jobjectArray parts = env->NewObjectArray(kParts, env->FindClass("java/lang/Object"), nullptr);
  if (parts == nullptr) {
    return nullptr;
  }
  const kep::stream::TimedEvents& events = update.events;
  std::vector<jlong> sampleTimes(update.timesNs.begin(), update.timesNs.end());
  jintArray samples = env->NewIntArray(static_cast<jsize>(update.samplesUv.size()));
  if (samples != nullptr) {
    env->SetIntArrayRegion(samples, 0, static_cast<jsize>(update.samplesUv.size()),
                           reinterpret_cast<const jint*>(update.samplesUv.data()));
  }
  // The intervals set the count for the loop, so accepted and figures must each hold at least one
  // entry per interval.
  const std::size_t count = events.intervals.size();
  // Elements are jboolean and not bool because std::vector<bool> packs its bits and has no data()
  // to copy from.
  std::vector<jboolean> accepted;
  std::vector<jdouble> figures;
  std::vector<jlong> figureTimes;
  for (std::size_t i = 0; i < count; ++i) {
    accepted.push_back(update.accepted[i] ? JNI_TRUE : JNI_FALSE);
    const auto values = kep::jni::FigureValues(update.figures[i]);
    // The figures are flattened: with K figures per interval, figure j of interval i lands at i *
    // K + j, so the second interval starts at index K. Missing figures are NaN, which keeps these
    // positions fixed.
    figures.insert(figures.end(), values.begin(), values.end());
    figureTimes.push_back(static_cast<jlong>(update.figures[i].timeMs));
  }
  jbooleanArray acceptedArray = env->NewBooleanArray(static_cast<jsize>(count));
  if (acceptedArray != nullptr) {
    env->SetBooleanArrayRegion(acceptedArray, 0, static_cast<jsize>(count), accepted.data());
  }
  jdoubleArray figureArray = env->NewDoubleArray(static_cast<jsize>(figures.size()));
  if (figureArray != nullptr) {
    env->SetDoubleArrayRegion(figureArray, 0, static_cast<jsize>(figures.size()), figures.data());
  }
  std::vector<jint> kinds;
  std::vector<jlong> breakTimes;
  for (const auto& broken : events.breaks) {
    // Every kind other than kGap becomes 1, so a further kind would need a number of its own here
    // and in the Java class.
    kinds.push_back(broken.kind == kep::stream::BreakKind::kGap ? 0 : 1);  // BreakKind's order
    // Each break adds two times, before then after: break i has them at 2i and 2i + 1, so three
    // breaks give six times beside three kinds.
    breakTimes.push_back(broken.beforeNs);
    breakTimes.push_back(broken.afterNs);
  }
  jintArray kindArray = env->NewIntArray(static_cast<jsize>(kinds.size()));
  if (kindArray != nullptr) {
    env->SetIntArrayRegion(kindArray, 0, static_cast<jsize>(kinds.size()), kinds.data());
  }
  std::string saved;
  // Times and samples are parallel lists, one row for each pair. The header is not added here;
  // nativeSavedStreamHeader supplies it separately.
  for (std::size_t i = 0; i < update.timesNs.size(); ++i) {
    kep::stream::AppendSavedStreamRow(update.timesNs[i], update.samplesUv[i], saved);
  }
  // Position is the only thing that identifies a part, so entries cannot be reordered without
  // changing the Java side. The first is null when no frame was refused.
  const jobject values[kParts] = {
      update.refused ? env->NewStringUTF(kep::stream::DescribeFrameRefusal(*update.refused).c_str())
                     : nullptr,
      LongArray(env, sampleTimes),
      samples,
      LongsOf(env, events.beats, [](const TimedBeat& beat) { return beat.timeNs; }),
      LongsOf(env, events.beats, [](const TimedBeat& beat) { return beat.sample; }),
      LongsOf(env, events.intervals, [](const TimedInterval& interval) { return interval.ms; }),
      LongsOf(env, events.intervals,
              [](const TimedInterval& interval) { return interval.leftOutMs; }),
      acceptedArray,
      figureArray,
      LongArray(env, figureTimes),
      kindArray,
      LongsOf(env, events.breaks, [](const kep::stream::StreamBreak& b) { return b.sample; }),
      LongArray(env, breakTimes),
      env->NewStringUTF(saved.c_str())};
  // A null entry is not a sign of failure by itself, since the refusal text may rightly be null;
  // the pending exception is what tells a failed creation apart.
  if (env->ExceptionCheck()) {
    return nullptr;
  }
  for (jsize i = 0; i < kParts; ++i) {
    env->SetObjectArrayElement(parts, i, values[i]);
  }
  return parts;
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL
Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_nativeSavedStreamHeader(JNIEnv* env,
                                                                              jclass /*type*/) {
  return env->NewStringUTF(kep::stream::kSavedStreamHeader);
}

// 0 when the stream's storage cannot be allocated.
JNIEXPORT jlong JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_nativeCreate(
    JNIEnv* /*env*/, jclass /*type*/, jlong windowMs, jint age, jint db, jboolean spectrum) {
  kep::stream::StreamSettings settings;
  // The fields are filled by position. Age and db are both jint, so swapping them would still
  // compile.
  settings.monitor = {windowMs, age, db, spectrum == JNI_TRUE};
  try {
    // Ownership passes to the Java object through the handle, to be given back once through
    // nativeDestroy. If the constructor throws, the new expression frees the memory itself.
    return kep::jni::HandleOf(new JavaStream(settings));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

JNIEXPORT void JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_nativeDestroy(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  // A handle of 0, as a failed create returns, becomes a null pointer, and deleting that does
  // nothing.
  delete JavaStreamOf(handle);
}

// A std::bad_alloc of the update's lists becomes the JVM's OutOfMemoryError.
JNIEXPORT jobjectArray JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_nativeAddFrame(
    JNIEnv* env, jclass /*type*/, jlong handle, jbyteArray value) {
  JavaStream* java = JavaStreamOf(handle);
  const jsize size = env->GetArrayLength(value);
  jbyte* bytes = env->GetByteArrayElements(value, nullptr);
  if (bytes == nullptr) {
    return nullptr;
  }
  try {
    // The results go into the update held beside the stream; UpdateParts copies them into Java
    // arrays once the frame's bytes are released.
    java->stream.AddFrame(reinterpret_cast<const std::uint8_t*>(bytes),
                          static_cast<std::size_t>(size), java->update);
  } catch (const std::bad_alloc&) {
    env->ReleaseByteArrayElements(value, bytes, JNI_ABORT);
    ThrowOutOfMemory(env);
    return nullptr;
  }
  env->ReleaseByteArrayElements(value, bytes, JNI_ABORT);
  return UpdateParts(env, java->update);
}

JNIEXPORT jobjectArray JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_nativeFinish(
    JNIEnv* env, jclass /*type*/, jlong handle) {
  JavaStream* java = JavaStreamOf(handle);
  try {
    // Takes no frame: whatever the stream puts out at its end comes back in the same layout as for
    // an added frame.
    java->stream.Finish(java->update);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  return UpdateParts(env, java->update);
}

JNIEXPORT void JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_nativeCurrent(
    JNIEnv* env, jclass /*type*/, jlong handle, jdoubleArray figures, jlongArray timeMs) {
  const kep::monitor::Monitor& monitor = JavaStreamOf(handle)->stream.Monitor();
  const auto values = kep::jni::FigureValues(monitor.Current());
  // The caller provides the arrays: figures needs room for kFigureCount values and timeMs for one,
  // otherwise the JVM raises ArrayIndexOutOfBoundsException. The order matches one interval's
  // group in the update's flattened figures.
  env->SetDoubleArrayRegion(figures, 0, static_cast<jsize>(values.size()), values.data());
  const auto time = static_cast<jlong>(monitor.TimeMs());
  env->SetLongArrayRegion(timeMs, 0, 1, &time);
}

JNIEXPORT jdouble JNICALL Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_nativeRateHz(
    JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
  return JavaStreamOf(handle)->stream.EstimatedRateHz();
}

}  // extern "C"
