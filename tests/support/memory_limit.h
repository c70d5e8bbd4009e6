#pragma once
// Runs a piece of work in a child process whose address space is limited, so a
// test can show that a reader stays within a memory bound: an allocation over
// the limit fails in the child instead of succeeding quietly in the test.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <string>

namespace orlenza::test {

// Runs fn in a forked child allowed extraMB of address space beyond what it
// has at the start. Returns what fn returned, or "out of memory" when an
// allocation failed, or "crashed" when the child died otherwise.
inline std::string RunWithMemoryLimit(long extraMB, const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(extraMB) * (1 << 20);
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_AS, &rl);
        std::string r;
        try {
            r = fn();
        } catch (const std::bad_alloc&) {
            r = "out of memory";
        } catch (const std::exception& e) {
            r = std::string("exception: ") + e.what();
        }
        if (::write(fds[1], r.data(), r.size()) < 0) _exit(3);
        _exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "crashed";
    return out;
}

} // namespace orlenza::test
