// A real file system with latency for the tests: tests/tools/slowfs, a FUSE file system that
// passes a folder through and waits per request, mounted on a fresh folder. POSIX only.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace kelbrin::test {

class SlowFsMount {
  public:
    // Mounts `source` with slowfs's `options` (--delay-us N, --untyped, --fail PATH:ERRNO, ...).
    // Where FUSE cannot be had (no /dev/fuse, no right to mount), `path` stays empty and
    // `error` says why: the test skips with it.
    SlowFsMount(const std::string& source, const std::vector<std::string>& options);
    ~SlowFsMount();
    SlowFsMount(const SlowFsMount&) = delete;
    SlowFsMount& operator=(const SlowFsMount&) = delete;
    // Kills the file system's process, as a share that goes away: the mount then answers
    // every request with ENOTCONN until it is unmounted.
    void kill_daemon();
    // The requests served so far, as slowfs last wrote them to its count file (it does so
    // within 20 ms of a change).
    unsigned long requests() const;
    std::string path;
    std::string error;

  private:
    TempDir where_;
    pid_t daemon_ = -1;
};

}  // namespace kelbrin::test
