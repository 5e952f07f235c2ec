// SPDX-License-Identifier: Apache-2.0
#include "tool_runner.h"

#include <sys/resource.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args, const ToolIo& io) : capture_(new TempDir)
{
    const std::string out_path = io.stdout_path.empty() ? capture_->file("stdout") : io.stdout_path;
    const std::string err_path = capture_->file("stderr");
    std::vector<std::string> argv_strings = {ZANDREL_INSPECT_EXE};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_strings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);

    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ})
            signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const auto& [resource, soft] : io.limits) {
            struct rlimit limit;
            getrlimit(resource, &limit);
            limit.rlim_cur = soft;
            if (setrlimit(resource, &limit) != 0)
                _exit(127);
        }
        if (io.umask >= 0)
            umask(static_cast<mode_t>(io.umask));
        const int in = io.stdin_path.empty() ? 0 : open(io.stdin_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        if (!io.cwd.empty() && chdir(io.cwd.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

ToolProcess::~ToolProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

ToolRun ToolProcess::wait(int timeout_seconds)
{
    ToolRun run;
    int wstatus = 0;
    for (int waited_ms = 0; pid_ > 0;) {
        const pid_t done = waitpid(pid_, &wstatus, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR))
            break;
        if (waited_ms >= timeout_seconds * 1000) {
            run.timed_out = true;
            kill(pid_, SIGKILL);
            waitpid(pid_, &wstatus, 0);
            break;
        }
        usleep(5000);
        waited_ms += 5;
    }
    pid_ = -1;
    if (WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        run.signal = WTERMSIG(wstatus);
    run.out = slurp(capture_->file("stdout"));
    run.err = slurp(capture_->file("stderr"));
    return run;
}

ToolRun run_tool(const std::vector<std::string>& args, const ToolIo& io)
{
    return ToolProcess(args, io).wait();
}

TerminalRun run_on_terminal(const std::vector<std::string>& args, bool stdout_on_terminal)
{
    TerminalRun run;
    int master = -1;
    std::fflush(nullptr);
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        if (!stdout_on_terminal) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        std::vector<std::string> argv_strings = {ZANDREL_INSPECT_EXE};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_strings)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        run.seen.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-inspect-test-XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Folders a test made unwritable or unreadable must be opened up first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::contents() const
{
    // Also read while a tool writes into the folder (a test waiting for its
    // first picture): the names are made relative without looking at the
    // files, which may be renamed away in between, and an entry that goes
    // while the folder is read ends the list instead of throwing.
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        names.push_back(it->path().lexically_relative(path_).string());
    return names;
}

std::vector<std::string> TempDir::leftovers() const
{
    std::vector<std::string> found;
    for (const std::string& name : contents())
        if (name.find(".zandrel-inspect-") != std::string::npos)
            found.push_back(name);
    return found;
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    const std::string s = slurp(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string hex_dump(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char buf[32];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            std::snprintf(buf, sizeof buf, "%s%04zX:", i ? "\n" : "", i);
            text += buf;
        }
        std::snprintf(buf, sizeof buf, " %02x", bytes[i]);
        text += buf;
    }
    return text + "\n";
}

DecodedPng decode_png(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    return decode_png_bytes(std::string(bytes.begin(), bytes.end()));
}

std::string sample_path(const std::string& name)
{
    return std::string(ZANDREL_SAMPLES_DIR) + "/" + name;
}

std::string expand(std::string text, const TempDir& dir)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, dir.path());
    for (size_t at; (at = text.find('#')) != std::string::npos;)
        text.replace(at, 1, ZANDREL_SAMPLES_DIR);
    return text;
}

std::vector<std::string> expand(const std::vector<std::string>& texts, const TempDir& dir)
{
    std::vector<std::string> out;
    for (const std::string& t : texts)
        out.push_back(expand(t, dir));
    return out;
}
