// Prints a hash of the C library's log over the score's arguments 1000 / RMSSD (RMSSD from 1 to
// 1200 ms), so that the hwcaps leg can tell whether GLIBC_TUNABLES changed which form of log the
// C library runs: a different hash under the tunable shows that it did.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
  constexpr int kArguments = 1'000'000;
  std::uint64_t hash = 0xcbf29ce484222325u;  // 64-bit FNV-1a over the results' bytes
  for (int i = 0; i < kArguments; ++i) {
    const double result = std::log(1000.0 / (1.0 + 1199.0 * i / kArguments));
    unsigned char bytes[sizeof result];
    std::memcpy(bytes, &result, sizeof result);
    for (unsigned char byte : bytes) {
      hash = (hash ^ byte) * 0x100000001b3u;
    }
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(hash));
  return 0;
}
