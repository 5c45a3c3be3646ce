// A real SMB share for the tests: support/smb_share.sh starts Samba's smbd on the loopback, on a
// free port, with its configuration and state in a folder of the test's, serving `source`, and
// mounts it through smbnetfs (FUSE over libsmbclient). On Windows under Wine the Linux side does
// the same and maps the share to a free drive letter, whose root is `path`.
#pragma once
#include <string>
#include <vector>

#include "support/test_support.h"

namespace kelbrin::test {

class SmbShare {
  public:
    // Where smbd, smbnetfs or FUSE cannot be had, `path` stays empty and `error` says why: the
    // test skips with it. A server or client that could be had but failed throws.
    explicit SmbShare(const std::string& source);
    ~SmbShare();
    SmbShare(const SmbShare&) = delete;
    SmbShare& operator=(const SmbShare&) = delete;
    void stop_server();    // SIGSTOP: the server holds every request, as a share that stalls
    void resume_server();  // SIGCONT
    void kill_server();    // the file server goes away: the client fails what it asks
    void kill_client();    // the FUSE client dies: the mount answers ENOTCONN
    void end_client();     // the client unmounts and ends cleanly, its mount point left empty
    // The file's bytes written to `name` (relative to the share) by a second SMB client.
    void put(const std::string& name, const std::string& bytes);
    // The FUSE client's process id, to read what it waits on (Linux).
    std::string client_process() const;
    std::string path;
    std::string error;

  private:
    void ask_or_throw(const std::vector<std::string>& args);
    std::string ask(const std::vector<std::string>& args);
    TempDir state_;
    bool started_ = false;
};

}  // namespace kelbrin::test
