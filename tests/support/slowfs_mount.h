// A real file system with latency for the tests: tests/tools/slowfs, a FUSE file system that
// passes a folder through and waits per request, mounted on a fresh folder. On Windows under
// Wine, the Linux side mounts it and maps it to a drive letter of the prefix: a share as a
// Windows user has one, whose `path` is the root of that drive.
#pragma once
#ifndef _WIN32
#include <sys/types.h>
#endif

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
#ifdef _WIN32
    // Stops the file system's process (SIGSTOP), as a server that stops answering: every request
    // from then on waits until resume(). (The Linux tests signal the process they start.)
    void stall();
    void resume();
#endif
    // The requests served so far, as slowfs last wrote them to its count file (it does so
    // within 20 ms of a change).
    unsigned long requests() const;
    // The folders opened so far (opendir requests), as the count file last said.
    unsigned long folders_opened() const;
    std::string path;
    std::string error;

  private:
#ifdef _WIN32
    TempDir state_;
    bool mounted_ = false;
#else
    TempDir where_;
    pid_t daemon_ = -1;
#endif
};

// Symbolic links as the system's own, removed at destruction (before the folder that holds them).
// On Windows under Wine, Linux links made by the Linux side: Wine shows them as reparse points,
// but can neither make nor remove one.
class Links {
  public:
    Links() = default;
    ~Links();
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;
    // A link at `link` to `target` (a file or a folder).
    void make(const std::string& target, const std::string& link);

  private:
    std::vector<std::string> made_;
};

}  // namespace kelbrin::test
