// A TCP relay with latency, for tests and benchmarks: it forwards every connection made to it on
// the loopback to a local port, holding each chunk it reads for a set time before passing it on,
// in each direction, as a network link of that one-way latency does. Chunks in flight overlap,
// so a client that keeps many requests outstanding gains as it would on a real link.
//   delay_relay TARGET_PORT PORT_FILE [--delay-us N]
// It listens on a free port of 127.0.0.1 and writes that port to PORT_FILE once it accepts
// connections; it runs until killed. Killed, the system closes every connection it relayed, as
// a link that goes down under both ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds delay{0};

// The two sockets of one relayed connection, closed once both directions have ended.
struct Connection {
    int client;
    int server;
    // Spelt out for clang 14, which cannot build an aggregate from parentheses (make_shared).
    Connection(int client_socket, int server_socket)
        : client(client_socket), server(server_socket) {}
    ~Connection() {
        close(client);
        close(server);
    }
};

// One direction of a connection: what was read and when it may be written on.
struct Direction {
    std::shared_ptr<Connection> connection;
    int from;
    int to;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::pair<Clock::time_point, std::vector<char>>> chunks;
    bool ended = false;
};

void read_side(std::shared_ptr<Direction> d) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        ssize_t n = read(d->from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard hold(d->lock);
        if (n <= 0) {
            d->ended = true;
            d->arrived.notify_one();
            return;
        }
        d->chunks.emplace_back(Clock::now() + delay,
                               std::vector<char>(buffer.begin(), buffer.begin() + n));
        d->arrived.notify_one();
    }
}

bool write_all(int fd, const std::vector<char>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void write_side(std::shared_ptr<Direction> d) {
    for (;;) {
        std::unique_lock hold(d->lock);
        d->arrived.wait(hold, [&] { return !d->chunks.empty() || d->ended; });
        if (d->chunks.empty()) {
            // The sender closed its side: pass the end on once everything before it was.
            shutdown(d->to, SHUT_WR);
            return;
        }
        auto [due, bytes] = std::move(d->chunks.front());
        d->chunks.pop_front();
        hold.unlock();
        std::this_thread::sleep_until(due);
        if (!write_all(d->to, bytes)) {
            // The receiver is gone: end both directions, as the link would.
            shutdown(d->from, SHUT_RDWR);
            shutdown(d->to, SHUT_RDWR);
            return;
        }
    }
}

void relay(const std::shared_ptr<Connection>& connection, int from, int to) {
    auto d = std::make_shared<Direction>();
    d->connection = connection;
    d->from = from;
    d->to = to;
    std::thread(read_side, d).detach();
    std::thread(write_side, d).detach();
}

void no_delay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: delay_relay TARGET_PORT PORT_FILE [--delay-us N]\n", stderr);
        return 2;
    }
    uint16_t target = static_cast<uint16_t>(std::atoi(argv[1]));
    std::string port_file = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--delay-us") == 0)
            delay = std::chrono::microseconds(std::atol(argv[i + 1]));
    }
    // A receiver gone mid-write is an error of that write, not the end of the relay.
    signal(SIGPIPE, SIG_IGN);
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("delay_relay: listen");
        return 1;
    }
    // Written whole, then renamed: whoever waits for the file reads the port complete.
    std::string partial = port_file + ".partial";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (file == nullptr || std::fprintf(file, "%u\n", ntohs(address.sin_port)) < 0 ||
        std::fclose(file) != 0 || std::rename(partial.c_str(), port_file.c_str()) != 0) {
        std::perror(port_file.c_str());
        return 1;
    }
    for (;;) {
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = loopback(target);
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            std::perror("delay_relay: connect");
            close(client);
            if (server >= 0) close(server);
            continue;
        }
        no_delay(client);
        no_delay(server);
        auto connection = std::make_shared<Connection>(client, server);
        relay(connection, client, server);
        relay(connection, server, client);
    }
}
