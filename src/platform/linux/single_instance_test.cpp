/*
 * Tests the request text on its own, then the whole channel between a primary and its clients
 * within one process. The test thread plays the running program by turning the GLib main context
 * in `serve_until`, while clients block in threads started with std::async. Some clients use
 * `forward`, others write raw bytes to the socket to misbehave in ways `forward` would not. Each
 * channel test acquires and listens before a client connects.
 */
#include "platform/linux/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each refused text gets past the checks before the one it names: an empty `args` array is valid,
// for example, so the last row fails only for its missing `cwd`.
TEST(LaunchRequest, RoundTripsAndRefusesMalformedText) {
    SingleInstance::Launch launch{.arguments = {"open", "a\nb.png", "\"q\""}, .working_directory = "/home/u"};
    std::string line = launch_request_line(launch);
    // The first newline found is also the last character, so the one inside "a\nb.png" cannot have
    // gone out raw and split the request.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the arguments hold";
    auto parsed = parse_launch_request(line);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->arguments, launch.arguments);
    EXPECT_EQ(parsed->working_directory, "/home/u");

    for (auto [text, error] : std::vector<std::pair<std::string, std::string>>{
             {"", "malformed request: not a JSON object"},
             {"\x01\xff garbage", "malformed request: not a JSON object"},
             {"[1,2]", "malformed request: not a JSON object"},
             {R"({"cwd":"/"})", "malformed request: `args` is not an array"},
             {R"({"args":"capture","cwd":"/"})", "malformed request: `args` is not an array"},
             {R"({"args":["capture",1],"cwd":"/"})", "malformed request: an argument is not a string"},
             {R"({"args":["open","a\u0000.png"],"cwd":"/"})", "malformed request: an argument holds a NUL character"},
             {R"({"args":[]})", "malformed request: `cwd` is not a string"},
         }) {
        auto refused = parse_launch_request(text);
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error(), error) << text;
    }
}

// A primary instance in a runtime folder of its own, serving from this thread's main context.
class InstanceChannel : public ::testing::Test {
protected:
    // The process id keeps test programs running side by side apart; tests within one process
    // reuse the folder, which `TearDown` removes each time.
    fs::path runtime = fs::temp_directory_path() / ("qv-instance-" + std::to_string(::getpid()));
    std::atomic<int> handled{0};

    // The variable has to be set before `acquire` looks up the runtime folder, or the lock and
    // socket would land outside the folder that `raw_client` connects in.
    void SetUp() override {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    }
    void TearDown() override { fs::remove_all(runtime); }

    // Runs the main context until `done` is ready; false when that takes longer than `limit`.
    template <typename T>
    bool serve_until(std::future<T>& done, std::chrono::milliseconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (done.wait_for(0s) != std::future_status::ready) {
            if (std::chrono::steady_clock::now() > end) return false;
            // FALSE makes the iteration return even when no event is pending, so the time limit is
            // still checked; the short sleep keeps the loop from spinning.
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    int raw_client() const {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = (runtime / "quorvix-vidirir.sock").string();
        // The extra byte copies the terminating NUL, and path and NUL together must fit in
        // `sun_path`.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    // Reads until the other side closes the connection, so it returns the whole answer however it
    // was split. It takes over the descriptor and closes it.
    static std::string read_answer(int fd) {
        std::string answer;
        char buffer[256];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(got));
        close(fd);
        return answer;
    }
};

TEST_F(InstanceChannel, ALaterStartHearsTheVerdictOfTheRunningProgram) {
    auto primary = SingleInstance::acquire();
    ASSERT_TRUE(primary && primary->is_primary());
    ASSERT_TRUE(primary->listen([&](const SingleInstance::Launch& launch) -> std::expected<void, std::string> {
        ++handled;
        if (launch.arguments == std::vector<std::string>{"bad"}) return std::unexpected("unknown argument: bad");
        return {};
    }));
    // Being in the same process does not help: flock ties the lock to the opened file, and this
    // second open gets its own, so it finds the lock taken.
    auto secondary = SingleInstance::acquire();
    ASSERT_TRUE(secondary && !secondary->is_primary());

    // `forward` waits for an answer that only this thread's main context can produce, so calling
    // it here directly would stall until its deadline.
    auto good = std::async(std::launch::async,
                           [&] { return secondary->forward({.arguments = {"ok"}, .working_directory = "/"}); });
    ASSERT_TRUE(serve_until(good));
    EXPECT_TRUE(good.get());
    auto bad = std::async(std::launch::async,
                          [&] { return secondary->forward({.arguments = {"bad"}, .working_directory = "/"}); });
    ASSERT_TRUE(serve_until(bad));
    auto refused = bad.get();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unknown argument: bad");
    // The refused launch counts too, since the handler increments before it looks at the
    // arguments.
    EXPECT_EQ(handled, 2);
}

TEST_F(InstanceChannel, GarbageGetsAnErrorLineAndTheProgramGoesOn) {
    auto primary = SingleInstance::acquire();
    ASSERT_TRUE(primary->listen([&](const SingleInstance::Launch&) -> std::expected<void, std::string> {
        ++handled;
        return {};
    }));
    // The explicit length of 4 keeps the leading NUL, at which a plain literal would end as an
    // empty string. The last text has no newline.
    for (std::string garbage : {std::string("\x00\x01\x02\n", 4), std::string("{\"args\":[1]}\n"), std::string("[]")}) {
        auto answer = std::async(std::launch::async, [&] {
            int fd = raw_client();
            (void)write(fd, garbage.data(), garbage.size());
            // Closing only the sending half tells the server that no more will come, which ends
            // "[]" without its newline, while the answer can still be read.
            shutdown(fd, SHUT_WR);
            return read_answer(fd);
        });
        ASSERT_TRUE(serve_until(answer));
        EXPECT_TRUE(answer.get().starts_with("error: malformed request")) << garbage;
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(InstanceChannel, ATricklingClientHoldsUpNeitherTheLoopNorOtherStarts) {
    auto primary = SingleInstance::acquire();
    ASSERT_TRUE(primary->listen([&](const SingleInstance::Launch&) -> std::expected<void, std::string> {
        ++handled;
        return {};
    }));
    std::atomic<bool> stop{false};
    auto trickled = std::async(std::launch::async, [&] {
        int fd = raw_client();
        // One byte every 100 ms, never a whole line: the request can never complete.
        for (int i = 0; i < 40 && !stop; ++i) {
            // Once the server has closed the connection a send fails; without MSG_NOSIGNAL it
            // would raise SIGPIPE and end the test program.
            if (send(fd, "{", 1, MSG_NOSIGNAL) != 1) break;
            std::this_thread::sleep_for(100ms);
        }
        return read_answer(fd);
    });
    auto silent = std::async(std::launch::async, [&] { return read_answer(raw_client()); });
    // Gives both stalled clients time to connect first. The loop is not running yet, but the
    // kernel queues connections on a listening socket until they are accepted.
    std::this_thread::sleep_for(200ms);
    auto secondary = SingleInstance::acquire();
    auto started = std::chrono::steady_clock::now();
    auto other =
        std::async(std::launch::async, [&] { return secondary->forward({.arguments = {}, .working_directory = "/"}); });
    ASSERT_TRUE(serve_until(other));
    EXPECT_TRUE(other.get());
    // Finishing in less than the request deadline shows that this start did not have to wait for
    // the stalled clients to be dropped.
    EXPECT_LT(std::chrono::steady_clock::now() - started, SingleInstance::request_deadline)
        << "the other start was served while the trickle went on";

    ASSERT_TRUE(serve_until(silent));
    EXPECT_EQ(silent.get(), "error: the request did not arrive in time\n");
    ASSERT_TRUE(serve_until(trickled));
    stop = true;
    EXPECT_EQ(trickled.get(), "error: the request did not arrive in time\n");
    // Only the start made through `forward` reached the handler; neither stalled client did.
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace platform::linux_desktop
