/*
 * Drives requests from argument lists to the events and window calls they cause, using a fake
 * shell and a folder of real files. Delayed tasks are collected instead of run, so the tests
 * decide when time has passed. Image paths are checked against the real file system, because the
 * refusals depend on file types and on the system's own error text.
 */
#include "instance_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/fake_shell.h"
#include "app/image_files.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A folder with one PNG, one text file and one FIFO.
class ImageFolder {
public:
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the same path, so each fixture relies on the one before it having removed its folder.
    // The FIFO is named like a PNG so that its type, not its name, is what gets it refused.
    ImageFolder() {
        m_path = fs::temp_directory_path() / ("qv-requests-" + std::to_string(::getpid()));
        fs::create_directories(m_path);
        std::ofstream(m_path / "shot.png", std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
        std::ofstream(m_path / "notes.txt") << "hello";
        ::mkfifo((m_path / "pipe.png").c_str(), 0600);
    }
    ~ImageFolder() { fs::remove_all(m_path); }
    [[nodiscard]] std::string path() const { return m_path.string(); }
    [[nodiscard]] std::string file(const char* name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

struct Later {
    std::chrono::seconds delay;
    std::function<void()> task;
};

class InstanceRequestsTest : public ::testing::Test {
protected:
    testing::FakeShell shell;
    std::vector<Later> later;
    InstanceRequests requests{shell, [this](std::chrono::seconds delay, std::function<void()> task) {
                                  later.push_back({delay, std::move(task)});
                              }};
    ImageFolder folder;

    void SetUp() override { shell.windows.insert("toolbar"); }
};

TEST_F(InstanceRequestsTest, EventsWaitForTheToolbarPageAndThenGoInOrder) {
    ASSERT_TRUE(requests.handle_arguments({"capture", "full"}, "/"));
    ASSERT_TRUE(requests.handle_arguments({"open", "shot.png"}, folder.path()));
    // Both requests were accepted, yet nothing has been broadcast: they sit in the queue until the
    // page reports ready.
    EXPECT_TRUE(shell.events().empty());
    requests.toolbar_ready();
    EXPECT_EQ(shell.events(), (std::vector<std::string>{"capture-trigger \"fullscreen\"",
                                                        "open-files [\"" + folder.file("shot.png") + "\"]"}));
    ASSERT_TRUE(requests.handle_arguments({"capture", "window"}, "/"));
    EXPECT_EQ(shell.events().back(), "capture-trigger \"window\"");
}

TEST_F(InstanceRequestsTest, ADelayedCaptureIsSentWhenItsTimeHasCome) {
    requests.toolbar_ready();
    ASSERT_TRUE(requests.handle_arguments({"capture", "region", "--delay", "4"}, "/"));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].delay, std::chrono::seconds(4));
    EXPECT_TRUE(shell.events().empty());
    // Running the stored task by hand stands for the four seconds having passed.
    later[0].task();
    EXPECT_EQ(shell.events(), (std::vector<std::string>{"capture-trigger \"region\""}));
}

TEST_F(InstanceRequestsTest, APlainSecondStartShowsTheToolbarAndAFirstStartDoesNot) {
    // The page is not ready here, yet the window calls happen: showing the toolbar does not go
    // through the event queue.
    ASSERT_TRUE(requests.handle_arguments({}, "/"));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"show toolbar", "focus toolbar"}));
    shell.requests.clear();
    auto own = parse_command_line({});
    // The same empty command line, now marked as the program's own start, makes no window calls.
    ASSERT_TRUE(requests.handle(*own, "/", true));
    EXPECT_TRUE(shell.requests.empty());
}

TEST_F(InstanceRequestsTest, RefusesWhatCannotBeCarriedOutWithAReason) {
    // With the page ready, an event sent by mistake would reach the shell and fail the last check
    // instead of staying unseen in the queue.
    requests.toolbar_ready();
    struct Case {
        std::vector<std::string> arguments;
        std::string working_directory;
        std::string error;
    };
    // The version and output rows parse well and are refused only when handled. In the row with
    // two files the first is good, which shows that one bad file refuses the whole request. The
    // explicit length of 7 keeps the name from ending at its NUL character.
    for (const Case& c : std::vector<Case>{
             {{"--frobnicate"}, "/", "unknown argument: --frobnicate"},
             {{"capture", "full", "--output", "-"}, "/", "the running program does not take this request"},
             {{"--version"}, "/", "the running program does not take this request"},
             {{"open", "missing.png"},
              folder.path(),
              "cannot open " + folder.file("missing.png") + ": No such file or directory"},
             {{"open", "shot.png", "notes.txt"},
              folder.path(),
              folder.file("notes.txt") + " is not an image (PNG, JPEG, GIF, WebP or BMP)"},
             {{"open", "pipe.png"}, folder.path(), folder.file("pipe.png") + " is not a regular file"},
             {{"open", folder.path()}, "/", folder.path() + " is not a regular file"},
             {{"open", "shot.png"}, "", "cannot find shot.png: no working folder was given"},
             {{"open", std::string("a\0b.png", 7)}, "/", "not a file name: the name is empty or holds a NUL character"},
         }) {
        auto handled = requests.handle_arguments(c.arguments, c.working_directory);
        ASSERT_FALSE(handled) << c.error;
        EXPECT_EQ(handled.error(), c.error);
    }
    EXPECT_TRUE(shell.events().empty()) << "a refused request opens nothing, not even its good files";
}

TEST_F(InstanceRequestsTest, PathsAreMadeAbsoluteAndPlain) {
    auto files = resolve_image_files({"./sub/../shot.png", folder.file("shot.png")}, folder.path());
    ASSERT_FALSE(files) << "sub does not exist, and the kernel resolves .. after it";
    fs::create_directory(fs::path(folder.path()) / "sub");
    files = resolve_image_files({"./sub/../shot.png", folder.file("shot.png")}, folder.path());
    ASSERT_TRUE(files) << files.error();
    // Two spellings of one file give the same plain path, and the duplicate is kept, so the result
    // has one entry for each name asked for.
    EXPECT_EQ(*files, (std::vector<std::string>{folder.file("shot.png"), folder.file("shot.png")}));
}

}  // namespace
}  // namespace app
