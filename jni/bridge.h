#pragma once

// What the JNI sources share: a native object's address kept in a Java long by the Java object
// that owns it, and a monitor's figures as the doubles the Java classes read.

#include <jni.h>

#include <array>
#include <cstdint>
#include <limits>

#include "monitor/monitor.h"

static_assert(sizeof(jlong) >= sizeof(void*), "a handle fits a Java long");

namespace kep::jni {

template <typename Object>
jlong HandleOf(Object* object) {
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(object));
}

template <typename Object>
Object* ObjectOf(jlong handle) {
  return reinterpret_cast<Object*>(static_cast<std::intptr_t>(handle));
}

// Every figure in the order of kep::monitor::NamedFigures, NaN where one does not exist.
inline std::array<jdouble, kep::monitor::kFigureCount> FigureValues(
    const kep::monitor::Figures& figures) {
  std::array<jdouble, kep::monitor::kFigureCount> values{};
  const auto named = kep::monitor::NamedFigures(figures);
  for (std::size_t i = 0; i < named.size(); ++i) {
    values[i] = named[i].value.value_or(std::numeric_limits<double>::quiet_NaN());
  }
  return values;
}

}  // namespace kep::jni
