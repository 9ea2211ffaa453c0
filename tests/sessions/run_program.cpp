#include "run_program.h"

#include <fcntl.h>
#include <regex.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace sessions {

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void redirect(const char* path, int flags, int fd) {
    const int opened = open(path, flags, 0644);
    if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
}

}  // namespace

pid_t start(const Run& run, const std::string& outPath, const std::string& errPath) {
    std::vector<char*> argv;
    for (const std::string& a : run.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: nothing here may return into the test.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    redirect(run.input.c_str(), O_RDONLY, 0);
    if (run.output == Output::closed) {
        close(1);
    } else {
        redirect(run.output == Output::full ? "/dev/full" : outPath.c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC, 1);
    }
    redirect(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2);
    if (run.display.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", run.display.c_str(), 1);
    }
    unsetenv("WAYLAND_DISPLAY");
    if (run.memoryLimitBytes > 0) {
        const rlimit limit{static_cast<rlim_t>(run.memoryLimitBytes),
                           static_cast<rlim_t>(run.memoryLimitBytes)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (run.fileSizeLimitBytes >= 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(run.fileSizeLimitBytes),
                           static_cast<rlim_t>(run.fileSizeLimitBytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

int waitFor(pid_t pid, double seconds) {
    const double end = now() + seconds;
    for (;;) {
        int raw = 0;
        const pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        if (r < 0 || now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Outcome runToEnd(const Run& run, const std::string& scratchDir, double seconds) {
    const std::string outPath = scratchDir + "/run.out", errPath = scratchDir + "/run.err";
    Outcome o;
    const pid_t pid = start(run, outPath, errPath);
    if (pid < 0) return o;
    o.status = waitFor(pid, seconds);
    if (o.status == -1) {
        kill(pid, SIGKILL);
        waitFor(pid, 5.0);
    }
    o.out = readFile(outPath);
    o.err = readFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return o;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {

// The first match of `pattern` in `text`, its first `skip` parts left out.
std::vector<std::string> firstMatch(const std::string& text, const std::string& pattern,
                                    std::size_t skip) {
    regex_t compiled;
    if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED) != 0) return {};
    std::vector<regmatch_t> parts(compiled.re_nsub + 1);
    std::vector<std::string> found;
    if (regexec(&compiled, text.c_str(), parts.size(), parts.data(), 0) == 0) {
        for (std::size_t i = skip; i < parts.size(); ++i) {
            const regmatch_t& m = parts[i];
            found.push_back(m.rm_so < 0 ? "" : text.substr(m.rm_so, m.rm_eo - m.rm_so));
        }
    }
    regfree(&compiled);
    return found;
}

}  // namespace

std::vector<std::string> matchWhole(const std::string& text, const std::string& pattern) {
    return firstMatch(text, "^(" + pattern + ")$", 1);
}

std::vector<std::string> search(const std::string& text, const std::string& pattern) {
    return firstMatch(text, pattern, 0);
}

}  // namespace sessions
