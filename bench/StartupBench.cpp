// Start-up of the real program beside its limit, a bare Qt main window built
// the same way: the time from starting the process to its first top-level
// window being mapped on a private X server, and the resident memory two
// seconds after the start. The kinds of start take turns, run after run:
// the bare window, the program with a fresh data folder (logged out), and the
// program with a stored account against the local fake service (logged in).
// Two fuller bare windows, with what any such window shows and what a
// logged-in start loads at least, take their turns too.
// Printed as min / median / max and as ratios of the medians to the bare
// window's.
//
// Needs Xvfb and a session bus with an unlocked keyring (scripts/bench runs
// it inside scripts/with-test-session). Arguments for Google Benchmark
// programs are accepted and ignored: this one is timed by its own clock.

#include "support/DraftRoutes.h"
#include "support/FakeService.h"
#include "support/LoginRoutes.h"

#include "Model/Account.h"
#include "Model/AppConfig.h"
#include "Model/ManagedObjectContext.h"
#include "Model/PersistentContainer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 7;
constexpr std::chrono::seconds memoryAfter{2};
constexpr std::chrono::seconds giveUpAfter{60};

pid_t spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &extraEnv)
{
    std::map<std::string, std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[name, value] : extraEnv)
        env[name] = value;
    std::vector<std::string> envText;
    for (const auto &[name, value] : env)
        envText.push_back(name + "=" + value);
    std::vector<char *> envp, args;
    for (auto &text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto &text : argCopy)
        args.push_back(text.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// A private X server, watched for top-level windows being mapped.
class Display {
public:
    Display()
    {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        server_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1366x768x24",
                         "-nolisten", "tcp"},
                        {});
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (server_ < 0 || got <= 0) {
            std::fprintf(stderr, "Xvfb did not start\n");
            std::exit(1);
        }
        name_ = ":" + std::string(number, std::strcspn(number, "\n"));
        connection_ = xcb_connect(name_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "cannot reach %s\n", name_.c_str());
            std::exit(1);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }

    ~Display()
    {
        xcb_disconnect(connection_);
        stop(server_);
    }

    const std::string &name() const { return name_; }

    // Waits for the next top-level window to be mapped; none past the limit.
    std::optional<Clock::time_point> nextMappedWindow(Clock::time_point deadline)
    {
        const int fd = xcb_get_file_descriptor(connection_);
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                                    && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return Clock::now();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, int(left.count()));
        }
    }

    // Drops events left over from an earlier run.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
            std::free(event);
    }

private:
    pid_t server_ = -1;
    std::string name_;
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
};

struct Sample {
    double milliseconds;
    double megabytes;
};

struct Kind {
    const char *name;
    std::vector<std::string> program;
    // A fresh home for each run, made ready for it.
    std::function<std::map<std::string, std::string>(const QString &home)> prepare;
    std::vector<Sample> samples;
};

std::optional<Sample> runOnce(Display &display, Kind &kind)
{
    QTemporaryDir home;
    auto env = kind.prepare(home.path());
    env["HOME"] = home.path().toStdString();
    env["XDG_DATA_HOME"] = home.filePath(QStringLiteral("data")).toStdString();
    env["XDG_CONFIG_HOME"] = home.filePath(QStringLiteral("config")).toStdString();
    env["XDG_CACHE_HOME"] = home.filePath(QStringLiteral("cache")).toStdString();
    env["DISPLAY"] = display.name();
    env["QT_QPA_PLATFORM"] = "xcb";
    display.drain();
    const auto start = Clock::now();
    const pid_t pid = spawn(kind.program, env);
    if (pid < 0)
        return std::nullopt;
    const auto shown = display.nextMappedWindow(start + giveUpAfter);
    if (!shown) {
        stop(pid);
        return std::nullopt;
    }
    std::this_thread::sleep_until(start + memoryAfter);
    const double megabytes = residentMegabytes(pid);
    stop(pid);
    return Sample{std::chrono::duration<double, std::milli>(*shown - start).count(), megabytes};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    scrivo::testing::FakeService fake;
    fake.start();
    scrivo::testing::addLoginRoutes(fake);
    scrivo::testing::addDraftRoutes(fake);
    const std::map<std::string, std::string> service{{"SCRIVO_SERVICE_HOST", "plumeway.test"},
                                                     {"SCRIVO_CONNECT_TO", fake.connectTo()},
                                                     {"SCRIVO_CA_FILE", fake.caFile()}};
    std::vector<Kind> kinds{
        {"bare window", {SCRIVO_BARE_WINDOW}, [](const QString &) { return std::map<std::string, std::string>{}; }, {}},
        // What any window with text costs, and a logged-in start's least.
        {"bare window with a menu and a line of text", {SCRIVO_BARE_WINDOW, "--text"},
         [](const QString &) { return std::map<std::string, std::string>{}; }, {}},
        {"bare window with a menu, a line of text, one HTTPS request and one keyring read",
         {SCRIVO_BARE_NETWORK_WINDOW}, [&](const QString &) { return service; }, {}},
        {"logged out", {SCRIVO_PROGRAM}, [&](const QString &) { return service; }, {}},
        {"logged in", {SCRIVO_PROGRAM},
         [&](const QString &home) {
             // The account as a log-in leaves it: its session in the keyring
             // under a name of its own, the walkthrough done.
             scrivo::PersistentContainerOptions options;
             options.directory = home + QStringLiteral("/data/Scrivo");
             auto loaded = scrivo::PersistentContainer::load(options);
             auto &container = std::get<std::unique_ptr<scrivo::PersistentContainer>>(loaded);
             auto &context = container->viewContext();
             auto account = context.insertAccount();
             account->setDomain("tinyletter");
             account->setEmail("writer@example.com");
             account->setAuthorID(42);
             account->setPlumewaySid(scrivo::testing::LoginAccount{}.sid);
             context.insertAppConfig()->setStartupWalkthroughDone(true);
             if (context.save())
                 std::fprintf(stderr, "could not store the account\n");
             return service;
         },
         {}},
    };

    Display display;
    for (int round = 0; round < rounds; ++round)
        for (Kind &kind : kinds)
            if (auto sample = runOnce(display, kind))
                kind.samples.push_back(*sample);

    std::printf("== start-up: time to the first window shown, resident memory %lld s after the start (%d rounds)\n",
                static_cast<long long>(memoryAfter.count()), rounds);
    const Kind &bare = kinds.front();
    if (bare.samples.empty()) {
        std::printf("the bare window never showed\n");
        return 1;
    }
    auto column = [](const Kind &kind, double Sample::*field) {
        std::vector<double> values;
        for (const Sample &sample : kind.samples)
            values.push_back(sample.*field);
        return values;
    };
    const double bareTime = median(column(bare, &Sample::milliseconds));
    const double bareMemory = median(column(bare, &Sample::megabytes));
    for (const Kind &kind : kinds) {
        if (kind.samples.empty()) {
            std::printf("%s: never showed a window\n", kind.name);
            continue;
        }
        const auto times = column(kind, &Sample::milliseconds);
        const auto memory = column(kind, &Sample::megabytes);
        std::printf("startup/%s: first window %.0f / %.0f / %.0f ms = %.2fx the bare window; "
                    "memory %.1f / %.1f / %.1f MB = %.2fx the bare window (%zu runs)\n",
                    kind.name, *std::min_element(times.begin(), times.end()), median(times),
                    *std::max_element(times.begin(), times.end()), median(times) / bareTime,
                    *std::min_element(memory.begin(), memory.end()), median(memory),
                    *std::max_element(memory.begin(), memory.end()), median(memory) / bareMemory, kind.samples.size());
    }
    return 0;
}
