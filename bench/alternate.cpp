// Runs commands side by side, each run a fresh process, round by round, and
// prints for each the medians of its wall-clock time and of its CPU time
// (user + system), and its peak resident memory: so that every figure
// stands beside its yardstick, taken on the same machine at the same
// moments. The order turns round each round, so that no command always runs
// first or always after the same other one.
//
// usage: alternate [-m] [-r ROUNDS] [-w WARMUP] [-n NAMES0] COMMAND...
//
// A COMMAND is words split at blanks and run without a shell. The word
// {names} stands for every name in the file NAMES0, NUL-ended as find
// -print0 writes them; a word <FILE makes FILE the standard input
// (/dev/null otherwise). Standard output and error go to /dev/null. One line
// per command, in the order given:
//   WALL CPU USER SYSTEM RSS RSS_LEAST RSS_MOST STATUS
// times in seconds and medians, memory in KiB (median, least, most), STATUS
// the exit statuses met, joined by commas.
//
// The peak that wait4 reports is at least the spawner's own resident size,
// which a child's memory is copied from before it runs the command. With -m
// each run is instead stopped as it exits (ptrace) and its own peak read
// from /proc (VmHWM); those stops cost time, so -m is for memory rows only.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Command {
    std::vector<std::string> words;
    std::string input = "/dev/null";
};

struct Run {
    double wall = 0;
    double user = 0;
    double system = 0;
    long rssKiB = 0;
    int status = 0;
};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "alternate: %s\n", what.c_str());
    std::exit(2);
}

std::vector<std::string> Names(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("cannot read " + file);
    std::vector<std::string> names;
    for (std::string name; std::getline(in, name, '\0');) names.push_back(name);
    return names;
}

Command Parse(const std::string& line, const std::vector<std::string>& names)
{
    Command command;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        if (word == "{names}") {
            command.words.insert(command.words.end(), names.begin(), names.end());
        } else if (word.size() > 1 && word[0] == '<') {
            command.input.assign(word.begin() + 1, word.end());
        } else {
            command.words.push_back(word);
        }
    }
    if (command.words.empty()) Fail("an empty command");
    return command;
}

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The VmHWM of a process, in KiB.
long PeakKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

void Redirect(int fd, const char* file, int flags)
{
    const int opened = ::open(file, flags);
    if (opened < 0 || ::dup2(opened, fd) < 0) _exit(127);
    ::close(opened);
}

// One run stopped at its exit, where its own peak is read.
Run RunTraced(const Command& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    Run run;
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) Fail(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        Redirect(STDIN_FILENO, command.input.c_str(), O_RDONLY);
        Redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
        Redirect(STDERR_FILENO, "/dev/null", O_WRONLY);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    bool started = false;
    while (true) {
        if (wait4(child, &status, 0, &usage) < 0) {
            if (errno == EINTR) continue;
            Fail(std::string("wait4: ") + std::strerror(errno));
        }
        if (!WIFSTOPPED(status)) break;
        long signal = 0;
        if (!started) {
            started = true;
            ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.rssKiB = PeakKiB(child);
        } else {
            signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, child, nullptr, signal);
    }
    run.wall = Now() - start;
    run.user = Seconds(usage.ru_utime);
    run.system = Seconds(usage.ru_stime);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

Run RunOnce(const Command& command, bool traced)
{
    if (traced) return RunTraced(command);

    std::vector<char*> argv;
    for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, command.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const double start = Now();
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) Fail(command.words[0] + ": " + std::strerror(error));
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) Fail(std::string("wait4: ") + std::strerror(errno));
    }
    run.wall = Now() - start;
    run.user = Seconds(usage.ru_utime);
    run.system = Seconds(usage.ru_stime);
    run.rssKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

template <class Value> Value Median(std::vector<Value> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 11;
    int warmup = 1;
    bool traced = false;
    std::string namesFile;
    int opt = 0;
    while ((opt = getopt(argc, argv, "+mr:w:n:")) != -1) {
        if (opt == 'm')
            traced = true;
        else if (opt == 'r')
            rounds = std::atoi(optarg);
        else if (opt == 'w')
            warmup = std::atoi(optarg);
        else if (opt == 'n')
            namesFile = optarg;
        else
            Fail("usage: alternate [-m] [-r ROUNDS] [-w WARMUP] [-n NAMES0] COMMAND...");
    }
    if (optind == argc || rounds < 1) Fail("usage: alternate [-m] [-r ROUNDS] [-w WARMUP] [-n NAMES0] COMMAND...");
    const std::vector<std::string> names = namesFile.empty() ? std::vector<std::string>{} : Names(namesFile);
    std::vector<Command> commands;
    for (int i = optind; i < argc; ++i) commands.push_back(Parse(argv[i], names));

    const std::size_t count = commands.size();
    for (int i = 0; i < warmup; ++i)
        for (const Command& command : commands) RunOnce(command, traced);
    std::vector<std::vector<Run>> runs(count);
    for (int round = 0; round < rounds; ++round) {
        // Turned round: each command leads in turn.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t which = (static_cast<std::size_t>(round) + k) % count;
            runs[which].push_back(RunOnce(commands[which], traced));
        }
    }
    for (const std::vector<Run>& all : runs) {
        std::vector<double> wall, cpu, user, system;
        std::vector<long> rss;
        std::set<int> statuses;
        for (const Run& run : all) {
            wall.push_back(run.wall);
            cpu.push_back(run.user + run.system);
            user.push_back(run.user);
            system.push_back(run.system);
            rss.push_back(run.rssKiB);
            statuses.insert(run.status);
        }
        std::string seen;
        for (const int status : statuses) {
            if (!seen.empty()) seen.push_back(',');
            seen.append(std::to_string(status));
        }
        std::printf("%.6f %.6f %.6f %.6f %ld %ld %ld %s\n", Median(wall), Median(cpu), Median(user), Median(system),
                    Median(rss), *std::min_element(rss.begin(), rss.end()), *std::max_element(rss.begin(), rss.end()),
                    seen.c_str());
    }
}
