#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kep::cli {
namespace {

// The temporary files being written, by name, for the signal handler. The names live in fixed
// storage so that the handler never reads memory that is being freed; a name too long for it is
// not removed on a signal (the system would not take it anyway).
constexpr int kSlots = 4;
char g_names[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

constexpr int kCleanedUpSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNameAttempts = 100;
// The temporary file's name keeps this much of the file's, so that it stays a valid name.
constexpr std::size_t kNameKept = 200;

extern "C" void RemoveTemporariesAndResignal(int signal) {
  const int savedErrno = errno;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (g_used[slot].load()) {
      (void)::unlink(g_names[slot]);
    }
  }
  // SA_RESETHAND has restored the default action, and the signal stays blocked while this runs:
  // raised again, it ends the process with its own status as soon as the handler returns.
  (void)::raise(signal);
  errno = savedErrno;
}

// Once, before the first temporary file exists; a signal ignored at the start stays ignored.
void InstallHandlers() {
  static const bool installed = [] {
    for (const int signal : kCleanedUpSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        continue;
      }
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporariesAndResignal;
      sigemptyset(&cleanup.sa_mask);
      cleanup.sa_flags = SA_RESETHAND;
      (void)::sigaction(signal, &cleanup, nullptr);
    }
    return true;
  }();
  (void)installed;
}

int Register(const std::string& name) {
  if (name.size() >= PATH_MAX) {
    return -1;
  }
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!g_used[slot].load()) {
      std::memcpy(g_names[slot], name.c_str(), name.size() + 1);
      g_used[slot].store(true);
      return slot;
    }
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) {
    g_used[slot].store(false);
  }
}

// A regular file at `path` (following links) or none: the file to replace, or "" when the path
// must be written directly.
std::string Replaced(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    struct stat link {};
    // A dangling link is written through, as opening it would.
    return errno == ENOENT && ::lstat(path.c_str(), &link) != 0 ? path : std::string();
  }
  if (!S_ISREG(status.st_mode)) {
    return {};
  }
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : std::string();
  }
  return path;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) {
  m_target = Replaced(path);
  if (!m_target.empty()) {
    InstallHandlers();
    const std::size_t slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : m_target.substr(0, slash + 1);
    const std::string name = m_target.substr(folder.size()).substr(0, kNameKept);
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::string temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                                    std::to_string(made++) + ".tmp";
      // Registered before it exists, so that no signal can leave it behind.
      m_slot = Register(temporary);
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        m_temporary = temporary;
        m_file = ::fdopen(fd, "wb");
        if (m_file == nullptr) {
          m_openErrno = errno;
          ::close(fd);
          Discard();
        }
        return;
      }
      const int openErrno = errno;
      Unregister(m_slot);
      m_slot = -1;
      if (openErrno != EEXIST) {
        break;  // no file can be made beside it: written directly, if it can be
      }
    }
  }
  m_file = std::fopen(path.c_str(), "wb");
  m_openErrno = m_file == nullptr ? errno : 0;
}

OutputFile::~OutputFile() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  Discard();
}

void OutputFile::Discard() {
  if (!m_temporary.empty()) {
    (void)::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
  Unregister(m_slot);
  m_slot = -1;
}

bool OutputFile::Commit() {
  if (m_file == nullptr) {
    errno = m_openErrno;
    return false;
  }
  const bool written = std::ferror(m_file) == 0;
  const int writeErrno = errno;
  const bool closed = std::fclose(m_file) == 0;
  const int closeErrno = errno;
  m_file = nullptr;
  if (!written || !closed) {
    Discard();
    errno = written ? closeErrno : writeErrno;
    return false;
  }
  if (!m_temporary.empty() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    const int renameErrno = errno;
    Discard();
    errno = renameErrno;
    return false;
  }
  m_temporary.clear();
  Unregister(m_slot);
  m_slot = -1;
  return true;
}

}  // namespace kep::cli
