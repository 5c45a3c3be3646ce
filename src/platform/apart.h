// Running a command so that SIGINT and SIGTERM (on Windows Ctrl+C, Ctrl+Break and the console's
// closing) end it at once, whatever the file systems it reads are doing: a network share that
// stops answering holds a request it has taken until it answers, and the system lets no process
// end while one of its threads waits on such a request.
#pragma once
#include <functional>

namespace kelbrin {

// Runs `work` and gives its exit status; 130 on SIGINT, 143 on SIGTERM, at once. Linux: `work`
// runs in a child process (forked, so the caller must hold no threads yet), which this process
// waits for; the child is killed on a signal and ends when its file systems let it. Once `work`
// returns, the child lets go of the standard streams and hands its status over before it ends,
// so that neither the caller nor a reader of its output waits on threads of `work` that are still
// blocked on a share. Windows: `work` runs in this process, and the process ends with its status
// even while some of its threads wait.
int run_apart(const std::function<int()>& work);

}  // namespace kelbrin
