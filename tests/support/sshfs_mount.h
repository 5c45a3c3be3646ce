// A real network share for the tests: a folder mounted by sshfs from this machine's own sshd,
// through tests/tools/delay_relay, which holds every chunk of the connection for a set time in
// each direction. The sshd runs on a free port with a host key, configuration and authorized key
// of its own in a temporary folder; the system's ssh configuration is neither read nor changed.
// POSIX only.
#pragma once
#include <sys/types.h>

#include <string>

#include "support/test_support.h"

namespace kelbrin::test {

class SshfsMount {
  public:
    // Mounts `source` with `delay_us` microseconds of latency each way. sshfs keeps no cache of
    // its own, so every listing is a round trip. Where FUSE, sshd or sshfs cannot be had, `path`
    // stays empty and `error` says why: the test skips with it.
    SshfsMount(const std::string& source, long delay_us);
    ~SshfsMount();
    SshfsMount(const SshfsMount&) = delete;
    SshfsMount& operator=(const SshfsMount&) = delete;
    // Kills the relay, as a link that goes down: ssh sees its connection closed and sshfs ends,
    // so every request on the mount fails from then on.
    void cut();
    std::string path;
    std::string error;

  private:
    bool start_sshd();
    bool start_relay(long delay_us);
    bool mount(const std::string& source);
    TempDir where_;
    std::string sshd_port_;
    std::string relay_port_;
    pid_t sshd_ = -1;
    pid_t relay_ = -1;
    pid_t sshfs_ = -1;
};

}  // namespace kelbrin::test
