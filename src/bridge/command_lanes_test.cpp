/*
 * Tests how dispatch_on_lane spreads calls over threads. A command added with a lane name runs on
 * another thread and its reply is posted to the main loop; one added without runs at once on the
 * calling thread. FakeMainLoop queues the posted work, and run_until runs it on the test's thread,
 * where the sink appends to the reply list. The list therefore needs no lock, and a lane's reply
 * cannot appear in it before run_until is called.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/command_table.h"

namespace {

using bridge::BodyKind;
using bridge::ReplyForm;
using bridge::WireReply;

// Stands in for the main loop: posted work waits here until the test runs it.
class FakeMainLoop {
public:
    // The callback is called from lane threads, so the queue is filled under the lock. It keeps a
    // pointer to this object and must not be called after the loop is gone.
    bridge::MainThreadPoster poster() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(m_mutex);
            m_work.push_back(std::move(work));
            m_posted.notify_all();
        };
    }
    // Runs posted work until `count` replies have arrived or a second has passed.
    void run_until(const std::vector<WireReply>& replies, std::size_t count) {
        // Five seconds for the whole call, not for each piece of work. On a timeout run_until just
        // returns, and the caller's check on the number of replies reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (replies.size() < count) {
            std::unique_lock lock(m_mutex);
            if (!m_posted.wait_until(lock, deadline, [this] { return !m_work.empty(); })) return;
            auto work = std::move(m_work.front());
            m_work.pop_front();
            // Work runs without the lock, so lanes can go on posting meanwhile and work that posts
            // more does not block on itself.
            lock.unlock();
            work();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_work;
};

TEST(CommandLanes, ACallOnALaneRunsOffTheCallingThreadAndRepliesThroughTheMainLoop) {
    bridge::CommandTable table;
    FakeMainLoop loop;
    table.set_main_thread_poster(loop.poster());
    std::thread::id ran_on;
    table.add(
        "work",
        [&](const bridge::Args&) -> std::expected<bridge::CommandResult, std::string> {
            ran_on = std::this_thread::get_id();
            return std::string("1");
        },
        "store");
    table.add("inline", [&](const bridge::Args&) -> std::expected<bridge::CommandResult, std::string> {
        return std::string("2");
    });

    std::vector<WireReply> replies;
    const auto sink = [&](WireReply reply) { replies.push_back(std::move(reply)); };
    table.dispatch_on_lane("work", "{}", BodyKind::Json, ReplyForm::Json, sink);
    EXPECT_TRUE(replies.empty()) << "a lane's reply comes through the main loop, never at once";
    table.dispatch_on_lane("inline", "{}", BodyKind::Json, ReplyForm::Json, sink);
    ASSERT_EQ(replies.size(), 1u) << "a main-lane call answers at once";
    EXPECT_EQ(replies[0].body, "2");

    // The count is a total: the inline reply is already there, so this waits for one more.
    loop.run_until(replies, 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(replies[1].ok);
    EXPECT_EQ(replies[1].body, "1");
    // The handler stored its thread id before its reply was posted, and the queue's lock makes
    // that write visible here.
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(CommandLanes, ABlockedLaneHoldsUpOnlyItsOwnCallsWhichKeepTheirOrder) {
    bridge::CommandTable table;
    FakeMainLoop loop;
    table.set_main_thread_poster(loop.poster());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> order;
    std::mutex order_mutex;
    table.add(
        "wait",
        [&](const bridge::Args&) -> std::expected<bridge::CommandResult, std::string> {
            // Holds the slow lane until the test sets the promise, so its reply cannot come first
            // by luck.
            released.wait();
            std::lock_guard lock(order_mutex);
            order.push_back("wait");
            return std::string("null");
        },
        "slow");
    table.add(
        "after",
        [&](const bridge::Args&) -> std::expected<bridge::CommandResult, std::string> {
            std::lock_guard lock(order_mutex);
            order.push_back("after");
            return std::string("null");
        },
        "slow");
    table.add(
        "other",
        [&](const bridge::Args&) -> std::expected<bridge::CommandResult, std::string> {
            return std::unexpected(std::string("refused"));
        },
        "fast");

    std::vector<WireReply> replies;
    const auto sink = [&](WireReply reply) { replies.push_back(std::move(reply)); };
    table.dispatch_on_lane("wait", "{}", BodyKind::Json, ReplyForm::Json, sink);
    table.dispatch_on_lane("after", "{}", BodyKind::Json, ReplyForm::Json, sink);
    table.dispatch_on_lane("other", "{}", BodyKind::Json, ReplyForm::Json, sink);
    loop.run_until(replies, 1);
    ASSERT_EQ(replies.size(), 1u) << "another lane answers while one waits";
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].body, R"("refused")");

    release.set_value();
    loop.run_until(replies, 3);
    ASSERT_EQ(replies.size(), 3u);
    // Both calls share a lane, so the order they were dispatched in is the order they ran in.
    // Their replies have arrived, so nothing writes to the list any more.
    EXPECT_EQ(order, (std::vector<std::string>{"wait", "after"}));
}

TEST(CommandLanes, AnUnknownCommandOrAThrowingHandlerStillGetsOneReply) {
    bridge::CommandTable table;
    FakeMainLoop loop;
    table.set_main_thread_poster(loop.poster());
    table.add(
        "throws",
        [](const bridge::Args&) -> std::expected<bridge::CommandResult, std::string> { throw std::bad_alloc(); },
        "store");
    std::vector<WireReply> replies;
    const auto sink = [&](WireReply reply) { replies.push_back(std::move(reply)); };
    table.dispatch_on_lane("missing", "{}", BodyKind::Json, ReplyForm::Json, sink);
    table.dispatch_on_lane("throws", "{}", BodyKind::Json, ReplyForm::Json, sink);
    loop.run_until(replies, 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].body, R"("Command missing not found")");
    EXPECT_FALSE(replies[1].ok);
    // The text after the colon is what() of the exception, which libstdc++ and libc++ give as
    // std::bad_alloc.
    EXPECT_EQ(replies[1].body, R"("Command throws failed: std::bad_alloc")");
}

}  // namespace
