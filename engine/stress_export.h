#pragma once

// The analyzer and the norm database classes carry this marker. It exports their members only
// while one of this project's shared libraries is built (KEP_STRESS_BUILDING_SHARED, set by the
// build for the JNI library). Everywhere else, a program or another project's shared library
// linking the static engine, it is empty, so the engine's symbols stay out of that export table.
#if defined(KEP_STRESS_BUILDING_SHARED) && !defined(_WIN32)
#define KEP_STRESS_API __attribute__((visibility("default")))
#else
#define KEP_STRESS_API
#endif
