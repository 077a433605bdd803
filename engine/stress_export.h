#pragma once

// Symbols are hidden by default (-fvisibility=hidden); the analyzer and the norm database classes
// are the library's public surface and carry this marker so their members stay exported from the
// shared library that links the engine.
#if defined(_WIN32)
#define KEP_STRESS_API
#else
#define KEP_STRESS_API __attribute__((visibility("default")))
#endif
