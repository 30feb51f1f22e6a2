/*
 * Drives run_shell_operation with JSON bodies and checks two things: the reply the page would get,
 * and what reached the shell behind it. The shell is a fake that records actions and holds back
 * callbacks, so a test decides when a dialog or a delayed hide is answered. The usual path is a
 * request built by `call` or `answer`, then the router's checks, then the fake, then a reply
 * compared as a flag plus JSON text. Table tests make a new fake for each row, because its records
 * only grow. Tests that share one fake across calls depend on the order of those calls.
 */
#include "platform/shell_operation_router.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using platform::DesktopSession;
using platform::MessageKind;
using platform::ScreenArea;
using platform::WindowOptions;
using platform::WindowPlace;
using platform::WindowSize;

// Windows by label and one 1920x1080 monitor; every call that reaches it is written to `log`, and
// what answers later waits in `later` until the test lets it.
class FakeShellOperations final : public platform::ShellOperations {
public:
    // The transparent comparator lets `contains` take a string_view without building a string. The
    // set is sorted, which is why window_list is expected as editor-1 before toolbar although they
    // are written here the other way round.
    std::set<std::string, std::less<>> windows{"toolbar", "editor-1"};
    // Sizes and positions are limited against these areas, so a width of 5000 arrives as 1920. The
    // primary monitor below is a separate value with other numbers and serves the monitor_primary
    // answer.
    std::vector<ScreenArea> monitors{{0, 0, 1920, 1080}};
    std::optional<platform::MonitorInfo> primary = platform::MonitorInfo{0, 0, 3840, 2160, 2};
    DesktopSession session = DesktopSession::X11;
    // A default-constructed expected<void> means success. A test assigns std::unexpected with a
    // text to see that same text come back as the failed reply.
    std::expected<void, std::string> create_result{};
    std::expected<void, std::string> move_result{};
    std::expected<void, std::string> open_result{};
    // A drag that does not start is no error: the value becomes the JSON true or false of a
    // successful reply.
    bool move_drag_started = true;

    // Holds window actions, opened addresses and dialog requests in call order. Creations, spares
    // and broadcasts go to the lists below instead, and the const queries leave no entry, so an
    // empty log alone does not prove that no window was created.
    std::vector<std::string> log;
    std::vector<WindowOptions> created;
    std::vector<std::pair<WindowOptions, platform::SpareOptions>> prepared;
    std::vector<std::pair<std::string, std::string>> broadcasts;
    // Empty until a dialog of that kind is asked for, then the options of the latest request only.
    // That lets a test tell "not asked" from "asked with defaults".
    std::optional<platform::OpenDialogOptions> open_dialog;
    std::optional<platform::SaveDialogOptions> save_dialog;
    std::optional<platform::MessageBoxOptions> message_box;
    // Filled by await_use and hide_window_off_screen. Nothing runs these on its own, so a reply
    // that depends on one stays out until the test calls it.
    std::vector<std::function<void()>> later;

    // Callbacks of the latest dialog of each kind. An unset std::function converts to false, which
    // the once-only test uses to find out which dialog was opened. A nullopt passed to them stands
    // for a dialog left without a choice.
    std::function<void(std::optional<std::vector<std::string>>)> open_chosen;
    std::function<void(std::optional<std::string>)> save_chosen;
    std::function<void(std::optional<std::string>)> button_pressed;

    std::vector<ScreenArea> monitor_areas() const override { return monitors; }
    std::optional<platform::MonitorInfo> primary_monitor() const override { return primary; }
    DesktopSession desktop_session() const override { return session; }

    // The options are recorded even when `create_result` is an error, so `created` shows what was
    // asked for, not what succeeded.
    std::expected<void, std::string> create_window(const WindowOptions& options) override {
        created.push_back(options);
        return create_result;
    }
    void prepare_window(const WindowOptions& options, const platform::SpareOptions& spare) override {
        prepared.emplace_back(options, spare);
    }
    // False means the caller has no window and `answer` was dropped, so the router has to reply
    // itself. True means the fake has kept `answer` and will give the reply later. If the router
    // also replied after true, the page would be answered twice.
    bool await_use(std::string_view caller, platform::ShellReply answer) override {
        if (!windows.contains(caller)) return false;
        // Captures a copy of the callback, because this closure runs after await_use and the
        // router have returned.
        later.push_back([answer] { answer(true, R"({"url":"overlay.html?mode=region"})"); });
        return true;
    }

    // The actions below do not look at the label themselves. A "window not found" reply with an
    // empty log therefore shows that the router checked for the window before it acted.
    bool window_exists(std::string_view label) const override { return windows.contains(label); }
    std::vector<std::string> window_labels() const override { return {windows.begin(), windows.end()}; }
    // Only the toolbar counts as visible, so both answers of window_is_visible can be tested with
    // windows that exist.
    bool window_visible(std::string_view label) const override { return label == "toolbar"; }
    void show_window(std::string_view label) override { log.push_back("show " + std::string{label}); }
    void hide_window(std::string_view label) override { log.push_back("hide " + std::string{label}); }
    // Stores `hidden` rather than calling it, which makes the wait visible: the page must get no
    // reply before it runs. The logged time is the one left after the router's default, rounding
    // and limits.
    void hide_window_off_screen(std::string_view label, std::chrono::milliseconds within,
                                std::function<void()> hidden) override {
        log.push_back("hide off screen " + std::string{label} + " within " + std::to_string(within.count()));
        later.push_back(std::move(hidden));
    }
    void focus_window(std::string_view label) override { log.push_back("focus " + std::string{label}); }
    void close_window(std::string_view label) override { log.push_back("close " + std::string{label}); }
    void center_window(std::string_view label) override { log.push_back("center " + std::string{label}); }
    // The sizes are whole numbers by now, so the log reads 640x480 for a request of 640.4 by
    // 479.6.
    void resize_window(std::string_view label, WindowSize size) override {
        log.push_back("resize " + std::string{label} + " " + std::to_string(size.width) + "x" +
                      std::to_string(size.height));
    }
    // std::to_string writes a double with six decimals, so 10.5 is logged as 10.500000. Unlike
    // sizes, a fractional position is expected to arrive unrounded.
    std::expected<void, std::string> move_window(std::string_view label, double x, double y) override {
        log.push_back("move " + std::string{label} + " " + std::to_string(x) + "," + std::to_string(y));
        return move_result;
    }
    void set_always_on_top(std::string_view label, bool on_top) override {
        log.push_back("on top " + std::string{label} + (on_top ? " yes" : " no"));
    }
    void set_on_all_workspaces(std::string_view label, bool on_all) override {
        log.push_back("on all workspaces " + std::string{label} + (on_all ? " yes" : " no"));
    }
    bool start_move_drag(std::string_view label) override {
        log.push_back("move drag " + std::string{label});
        return move_drag_started;
    }
    // The same place and size are given for whatever label is asked. The negative x shows that a
    // position left of the origin passes into the JSON with its sign.
    WindowPlace window_position(std::string_view) const override { return {-20, 1400}; }
    WindowSize window_inner_size(std::string_view) const override { return {1600, 900}; }

    // The address is logged before the result is returned, so an attempt that fails in the shell
    // still leaves an entry, while an address refused by the router leaves none.
    std::expected<void, std::string> open_url(const std::string& address) override {
        log.push_back("open " + address);
        return open_result;
    }

    // Keeps a single callback, so a second open dialog replaces the first one's. A test has to
    // answer a dialog before it asks for the next, or the earlier page call can no longer be
    // answered.
    void show_open_dialog(std::string_view caller, const platform::OpenDialogOptions& options,
                          std::function<void(std::optional<std::vector<std::string>>)> chosen) override {
        log.push_back("open dialog over " + std::string{caller});
        open_dialog = options;
        open_chosen = std::move(chosen);
    }
    void show_save_dialog(std::string_view caller, const platform::SaveDialogOptions& options,
                          std::function<void(std::optional<std::string>)> chosen) override {
        log.push_back("save dialog over " + std::string{caller});
        save_dialog = options;
        save_chosen = std::move(chosen);
    }
    void show_message_box(std::string_view caller, const platform::MessageBoxOptions& options,
                          std::function<void(std::optional<std::string>)> pressed) override {
        log.push_back("message box over " + std::string{caller});
        message_box = options;
        button_pressed = std::move(pressed);
    }

    // Copies both views into strings, because they may point into the request body, which need not
    // live as long as this record.
    void broadcast(std::string_view event, std::string_view payload_json) override {
        broadcasts.emplace_back(event, payload_json);
    }
};

// The defaulted comparison is what lets EXPECT_EQ compare single replies and whole vectors of
// them. `json` is compared as text, so spacing and key order count.
struct Reply {
    bool ok = false;
    std::string json;
    bool operator==(const Reply&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints it when a comparison fails.
// Without it the message would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Reply& reply) {
    return out << (reply.ok ? "ok " : "failed ") << reply.json;
}

// The page of window `caller` calls `operation`; answers every reply given so far.
std::vector<Reply> call(FakeShellOperations& shell, std::string_view operation, std::string_view body,
                        std::string caller = "editor-1") {
    // Shared with the reply callback, which the fake may keep in `later` or in a dialog callback
    // after this function has returned. A local vector captured by reference would be gone by
    // then.
    auto replies = std::make_shared<std::vector<Reply>>();
    platform::run_shell_operation(shell, platform::ShellRequest{
                                             .operation = operation,
                                             .body = body,
                                             .caller = std::move(caller),
                                             .reply =
                                                 [replies](bool ok, std::string json) {
                                                     replies->push_back(Reply{ok, std::move(json)});
                                                 },
                                         });
    // Returns a copy, so a reply that comes later is not seen by the caller. An empty result means
    // that the operation is still waiting.
    return *replies;
}

// The one reply a call gave at once.
Reply answer(FakeShellOperations& shell, std::string_view operation, std::string_view body,
             std::string caller = "editor-1") {
    auto replies = call(shell, operation, body, std::move(caller));
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so need a
    // void function. The test goes on after a wrong count, which is why the next line must not
    // call front() on an empty vector.
    EXPECT_EQ(replies.size(), 1u) << operation << " " << body;
    return replies.empty() ? Reply{} : replies.front();
}

Reply ok(std::string json) {
    return Reply{true, std::move(json)};
}
Reply failed(std::string json) {
    return Reply{false, std::move(json)};
}

// Kept by hand and read by the once-only test. An operation added to the router but not to this
// list is simply not covered there, and no test fails to say so.
const std::vector<std::string_view> every_operation{
    "window_create",
    "window_prepare",
    "window_await_use",
    "window_exists",
    "window_current",
    "window_list",
    "window_show",
    "window_hide",
    "window_hide_off_screen",
    "window_focus",
    "window_close",
    "window_is_visible",
    "window_center",
    "window_set_size",
    "window_set_position",
    "window_set_always_on_top",
    "window_set_visible_on_all_workspaces",
    "window_start_move_drag",
    "window_outer_position",
    "window_inner_size",
    "monitor_primary",
    "desktop_session",
    "opener_open_url",
    "dialog_open",
    "dialog_save",
    "dialog_message",
    "event_emit",
};

// Covers the three kinds of refusal: an unknown name, a body that is not an object and a value of
// the wrong type.
TEST(ShellOperationRouter, RefusesWhatIsNoCallBeforeAnythingIsDone) {
    // A value is not converted to the wanted type: the text "800" is no number and "yes" is no
    // boolean. One wrong element, as in ["OK",2], refuses the whole array. In the window_create
    // row the label and page are valid, so only the width can be the reason.
    for (auto [operation, body, expected] :
         std::initializer_list<std::tuple<std::string_view, std::string_view, Reply>>{
             {"window_explode", "{}", failed(R"("Unknown shell operation window_explode")")},
             {"", "{}", failed(R"("Unknown shell operation ")")},
             {"window_show", "[]", failed(R"("The arguments of window_show must be a JSON object")")},
             {"window_create", R"("editor")", failed(R"("The arguments of window_create must be a JSON object")")},
             {"window_close", "{label:", failed(R"("The arguments of window_close must be a JSON object")")},
             {"event_emit", "[1]", failed(R"("The arguments of event_emit must be a JSON object")")},
             {"window_create", R"({"label":"a","url":"index.html","width":"800"})",
              failed(R"("invalid args `width` for shell operation `window_create`: expected a number")")},
             {"window_close", R"({"label":3})",
              failed(R"("invalid args `label` for shell operation `window_close`: expected a string")")},
             {"window_set_always_on_top", R"({"value":"yes"})",
              failed(R"("invalid args `value` for shell operation `window_set_always_on_top`: expected a boolean")")},
             {"dialog_message", R"({"buttons":["OK",2]})",
              failed(R"("invalid args `buttons` for shell operation `dialog_message`: expected an array of strings")")},
             {"opener_open_url", R"({"url":["https://example.com"]})",
              failed(R"("invalid args `url` for shell operation `opener_open_url`: expected a string")")},
         }) {
        FakeShellOperations shell;
        EXPECT_EQ(answer(shell, operation, body), expected) << operation << " " << body;
        // A check made too late would give the right error text but leave a trace here, so the
        // reply alone is not enough.
        EXPECT_TRUE(shell.log.empty() && shell.created.empty() && !shell.open_dialog && !shell.message_box)
            << operation << " " << body;
    }
}

// An empty body stands for {}, so operations with required arguments reply with an error here.
// That counts as an answer: the test looks at the number of replies, not at success.
TEST(ShellOperationRouter, EveryOperationAnswersExactlyOnceWithoutArguments) {
    for (std::string_view operation : every_operation) {
        FakeShellOperations shell;
        auto replies = std::make_shared<int>(0);
        platform::run_shell_operation(
            shell, platform::ShellRequest{
                       .operation = operation, .body = "", .caller = "editor-1", .reply = [replies](bool, std::string) {
                           ++*replies;
                       }});
        // Releases what the operation left waiting before the count is read. For an operation that
        // replied at once these steps find nothing to run, and a second reply from one that did
        // both would raise the count to 2.
        for (auto& answer_later : shell.later) answer_later();
        if (shell.open_chosen) shell.open_chosen(std::nullopt);
        if (shell.save_chosen) shell.save_chosen(std::nullopt);
        if (shell.button_pressed) shell.button_pressed(std::nullopt);
        EXPECT_EQ(*replies, 1) << operation;
    }
}

// The label decides the target, and the caller's window stands in when the label is missing or
// null. That fallback is checked for existence too: a caller "dashboard" without a window gets
// "window not found".
TEST(ShellOperationRouter, AWindowOperationActsOnTheNamedWindowOrTheCallersOwn) {
    // A null value counts as left out, so {"value":null} gives the default true while false stays
    // false. Sizes are rounded and then held to the monitor: 640.4 by 479.6 becomes 640x480, and
    // 5000 becomes 1920. A missing height and a width of 0 give different errors. An empty last
    // column means that nothing may reach the shell.
    for (auto [operation, body, caller, expected, logged] :
         std::initializer_list<std::tuple<std::string_view, std::string_view, std::string, Reply, std::string>>{
             {"window_show", "{}", "toolbar", ok("null"), "show toolbar"},
             {"window_show", R"({"label":null})", "toolbar", ok("null"), "show toolbar"},
             {"window_hide", R"({"label":"editor-1"})", "toolbar", ok("null"), "hide editor-1"},
             {"window_focus", "{}", "editor-1", ok("null"), "focus editor-1"},
             {"window_center", R"({"label":"toolbar"})", "editor-1", ok("null"), "center toolbar"},
             {"window_set_always_on_top", "{}", "toolbar", ok("null"), "on top toolbar yes"},
             {"window_set_always_on_top", R"({"value":false})", "toolbar", ok("null"), "on top toolbar no"},
             {"window_set_visible_on_all_workspaces", R"({"value":null})", "toolbar", ok("null"),
              "on all workspaces toolbar yes"},
             {"window_set_visible_on_all_workspaces", R"({"value":false})", "toolbar", ok("null"),
              "on all workspaces toolbar no"},
             {"window_start_move_drag", "{}", "toolbar", ok("true"), "move drag toolbar"},
             {"window_set_size", R"({"width":640.4,"height":479.6})", "editor-1", ok("null"),
              "resize editor-1 640x480"},
             {"window_set_size", R"({"width":5000,"height":300})", "editor-1", ok("null"), "resize editor-1 1920x300"},
             {"window_set_position", R"({"x":10.5,"y":-4})", "toolbar", ok("null"), "move toolbar 10.500000,-4.000000"},
             {"window_close", R"({"label":"toolbar"})", "editor-1", ok("null"), "close toolbar"},
             {"window_show", R"({"label":"settings"})", "editor-1", failed(R"("window not found: settings")"), ""},
             {"window_close", "{}", "dashboard", failed(R"("window not found: dashboard")"), ""},
             {"window_is_visible", R"({"label":"gone"})", "toolbar", failed(R"("window not found: gone")"), ""},
             {"window_set_position", R"({"x":1,"y":2,"label":"gone"})", "toolbar",
              failed(R"("window not found: gone")"), ""},
             {"window_set_size", R"({"width":1})", "toolbar", failed(R"("a size needs a positive width and height")"),
              ""},
             {"window_set_size", R"({"width":0,"height":10})", "toolbar",
              failed(R"("a window size must be a finite positive number")"), ""},
             {"window_set_position", R"({"x":1})", "toolbar", failed(R"("a position needs x and y")"), ""},
         }) {
        FakeShellOperations shell;
        EXPECT_EQ(answer(shell, operation, body, caller), expected) << operation << " " << body;
        // Compares the whole log, so an extra action beside the expected one fails as well.
        EXPECT_EQ(shell.log, logged.empty() ? std::vector<std::string>{} : std::vector{logged})
            << operation << " " << body;
    }
}

TEST(ShellOperationRouter, ReadsAreAnsweredAsJson) {
    FakeShellOperations shell;
    EXPECT_EQ(answer(shell, "window_exists", R"({"label":"toolbar"})"), ok("true"));
    EXPECT_EQ(answer(shell, "window_exists", R"({"label":"settings"})"), ok("false"));
    // No fallback to the caller here: without a label the answer is false, although the calling
    // window editor-1 exists.
    EXPECT_EQ(answer(shell, "window_exists", "{}"), ok("false"));
    // The caller's label is returned without a lookup, since no window of this name is in the
    // fake. The quotes in it must be escaped for the reply to stay valid JSON.
    EXPECT_EQ(answer(shell, "window_current", "{}", R"(editor "2")"), ok(R"("editor \"2\"")"));
    EXPECT_EQ(answer(shell, "window_list", "{}"), ok(R"(["editor-1","toolbar"])"));
    EXPECT_EQ(answer(shell, "window_is_visible", "{}", "toolbar"), ok("true"));
    EXPECT_EQ(answer(shell, "window_is_visible", "{}", "editor-1"), ok("false"));
    EXPECT_EQ(answer(shell, "window_outer_position", "{}"), ok(R"({"x":-20,"y":1400})"));
    EXPECT_EQ(answer(shell, "window_inner_size", R"({"label":"toolbar"})"), ok(R"({"width":1600,"height":900})"));
    EXPECT_EQ(answer(shell, "monitor_primary", "{}"),
              ok(R"({"x":0,"y":0,"width":3840,"height":2160,"scaleFactor":2})"));
    EXPECT_EQ(answer(shell, "desktop_session", "{}"), ok(R"("x11")"));
    // The same fake is changed between calls, so these reads must ask the shell anew each time. An
    // absent primary monitor is a successful null, not an error.
    shell.session = DesktopSession::Wayland;
    shell.primary.reset();
    shell.move_drag_started = false;
    EXPECT_EQ(answer(shell, "desktop_session", "{}"), ok(R"("wayland")"));
    EXPECT_EQ(answer(shell, "monitor_primary", "{}"), ok("null"));
    EXPECT_EQ(answer(shell, "window_start_move_drag", "{}"), ok("false"));
}

// Only the label and the page are given, so each other value seen here is a default filled in
// before the shell is called.
TEST(ShellOperationRouter, AWindowIsCreatedWithTheDefaultsOfWhatThePageLeftOut) {
    FakeShellOperations shell;
    EXPECT_EQ(answer(shell, "window_create", R"({"label":"editor-2","url":"index.html?captureId=7"})"), ok("null"));
    ASSERT_EQ(shell.created.size(), 1u);
    const WindowOptions& made = shell.created.front();
    EXPECT_EQ(made.label, "editor-2");
    EXPECT_EQ(made.page, "index.html?captureId=7");
    EXPECT_EQ(made.title, "");
    EXPECT_EQ(std::pair(made.width, made.height), std::pair(800, 600));
    // A position left out stays unset instead of becoming 0, so it cannot be mistaken for a
    // request for the top left corner.
    EXPECT_FALSE(made.x || made.y);
    EXPECT_EQ(std::tuple(made.center, made.resizable, made.decorations, made.transparent, made.always_on_top,
                         made.skip_taskbar, made.visible, made.focus, made.own_web_process),
              std::tuple(false, true, true, false, false, false, true, true, false));
}

TEST(ShellOperationRouter, AWindowIsCreatedAsAskedWithinTheMonitors) {
    FakeShellOperations shell;
    // The limits work on this body as follows: width 3000 is cut to the monitor's 1920, height
    // 200.4 is rounded to 200, and y is then fitted using that height. Giving y without x is
    // allowed, and so is giving it together with center.
    EXPECT_EQ(answer(shell, "window_create",
                     R"({"label":"bar","url":"toolbar.html","title":"Bar","width":3000,"height":200.4,"y":1000,)"
                     R"("center":true,"resizable":false,"decorations":false,"transparent":true,"alwaysOnTop":true,)"
                     R"("skipTaskbar":true,"visible":false,"focus":false,"ownWebProcess":true})"),
              ok("null"));
    ASSERT_EQ(shell.created.size(), 1u);
    const WindowOptions& made = shell.created.front();
    EXPECT_EQ(made.title, "Bar");
    EXPECT_EQ(std::pair(made.width, made.height), std::pair(1920, 200));
    // Only the coordinate the page gave is set, moved up so that the window stays on the monitor.
    EXPECT_FALSE(made.x);
    // At y 1000 a window 200 high would end at 1200, below the monitor's edge at 1080, so y
    // becomes 1080 - 200 = 880.
    EXPECT_EQ(made.y, 880);
    // Each flag is the opposite of its default in the test above. A key that was misspelled or not
    // read would keep its default and fail here.
    EXPECT_EQ(std::tuple(made.center, made.resizable, made.decorations, made.transparent, made.always_on_top,
                         made.skip_taskbar, made.visible, made.focus, made.own_web_process),
              std::tuple(true, false, false, true, true, true, false, false, true));
}

// Each body has a single fault, so the text shows which rule refused it. A page has to be a
// relative path inside the program: a full web address, a leading slash and a step up with ../ are
// refused.
TEST(ShellOperationRouter, AWindowIsRefusedWhatItCannotShow) {
    for (auto [body, expected] : std::initializer_list<std::pair<std::string_view, Reply>>{
             {R"({"url":"index.html"})", failed(R"("a window needs a label")")},
             {R"({"label":"a"})", failed(R"("a window can only show a page of the program")")},
             {R"({"label":"a","url":"https://example.com"})",
              failed(R"("a window can only show a page of the program")")},
             {R"({"label":"a","url":"/index.html"})", failed(R"("a window can only show a page of the program")")},
             {R"({"label":"a","url":"../index.html"})", failed(R"("a window can only show a page of the program")")},
             {R"({"label":"a","url":"index.html","width":-5})",
              failed(R"("a window size must be a finite positive number")")},
         }) {
        FakeShellOperations shell;
        EXPECT_EQ(answer(shell, "window_create", body), expected) << body;
        EXPECT_TRUE(shell.created.empty()) << body;
    }
    FakeShellOperations shell;
    // This body passes the router's own checks, so the error comes from the shell and has to be
    // passed on word for word as a JSON string.
    shell.create_result = std::unexpected("a window with the label `a` already exists");
    EXPECT_EQ(answer(shell, "window_create", R"({"label":"a","url":"index.html"})"),
              failed(R"("a window with the label `a` already exists")"));
}

// Unlike window_create, window_prepare works without a label. The page address goes through the
// same check.
TEST(ShellOperationRouter, ASpareIsPreparedHiddenWithItsWayOfUse) {
    FakeShellOperations shell;
    // Asks for a visible window on purpose: the spare must still arrive with `visible` false, as
    // checked below.
    EXPECT_EQ(answer(shell, "window_prepare", R"({"url":"overlay.html","visible":true})"), ok("null"));
    EXPECT_EQ(answer(shell, "window_prepare", R"({"url":"overlay.html","oneAtATime":true,"keepDrawn":true})"),
              ok("null"));
    EXPECT_EQ(answer(shell, "window_prepare", R"({"url":"https://example.com"})"),
              failed(R"("a window can only show a page of the program")"));
    // A spare for one use keeps its time, within a minute.
    EXPECT_EQ(answer(shell, "window_prepare", R"({"url":"index.html","expiresAfterMs":2500.4})"), ok("null"));
    EXPECT_EQ(answer(shell, "window_prepare", R"({"url":"index.html","expiresAfterMs":1e9})"), ok("null"));
    EXPECT_EQ(answer(shell, "window_prepare", R"({"url":"index.html","expiresAfterMs":-5})"), ok("null"));
    EXPECT_EQ(answer(shell, "window_prepare", R"({"url":"index.html","expiresAfterMs":"soon"})"),
              failed(R"("invalid args `expiresAfterMs` for shell operation `window_prepare`: expected a number")"));
    // Seven calls were made and two were refused, so five spares remain. The indexes below follow
    // the accepted calls only, which puts the 2500 case at 2.
    ASSERT_EQ(shell.prepared.size(), 5u);
    auto [first, first_spare] = shell.prepared[0];
    EXPECT_EQ(first.page, "overlay.html");
    EXPECT_FALSE(first.visible);
    // No time given leaves `expires_after` unset, which is not the same as the 0 that a negative
    // time turns into.
    EXPECT_FALSE(first_spare.one_at_a_time || first_spare.keep_drawn || first_spare.expires_after);
    EXPECT_TRUE(shell.prepared[1].second.one_at_a_time && shell.prepared[1].second.keep_drawn);
    using std::chrono::milliseconds;
    EXPECT_EQ(shell.prepared[2].second.expires_after, milliseconds{2500});
    EXPECT_EQ(shell.prepared[3].second.expires_after, milliseconds{60'000});
    EXPECT_EQ(shell.prepared[4].second.expires_after, milliseconds{0});
}

// The order matters because the reply goes to the very page that the close destroys. Closing first
// could leave nobody to receive the answer.
TEST(ShellOperationRouter, ClosingAnswersBeforeTheWindowGoes) {
    FakeShellOperations shell;
    std::vector<std::string> order;
    platform::run_shell_operation(
        shell,
        platform::ShellRequest{
            .operation = "window_close", .body = "{}", .caller = "editor-1", .reply = [&](bool ok, std::string json) {
                // Copies the log as it is at the moment of the reply. With the close done first,
                // `order` would hold "null" and then "close editor-1", and the comparison below
                // would fail.
                order.push_back(ok ? json : "failed");
                order.insert(order.end(), shell.log.begin(), shell.log.end());
            }});
    // The reply saw no close yet: the page that waits for it still exists.
    EXPECT_EQ(order, std::vector<std::string>{"null"});
    // Checked right after the call returns, so the close has to happen within the same call, not
    // at some later time.
    EXPECT_EQ(shell.log, std::vector<std::string>{"close editor-1"});
}

// The time defaults to 200 milliseconds when left out and is otherwise rounded and held between 0
// and 1000: 350.6 becomes 351, 60000 becomes 1000 and -3 becomes 0.
TEST(ShellOperationRouter, LaterAnswersComeWhenTheShellGivesThem) {
    for (auto [body, logged] : std::initializer_list<std::pair<std::string_view, std::string>>{
             {"{}", "hide off screen editor-1 within 200"},
             {R"({"withinMs":350.6})", "hide off screen editor-1 within 351"},
             {R"({"withinMs":60000})", "hide off screen editor-1 within 1000"},
             {R"({"withinMs":-3})", "hide off screen editor-1 within 0"},
         }) {
        FakeShellOperations shell;
        auto replies = std::make_shared<std::vector<Reply>>();
        platform::run_shell_operation(shell, platform::ShellRequest{
                                                 .operation = "window_hide_off_screen",
                                                 .body = body,
                                                 .caller = "editor-1",
                                                 .reply =
                                                     [replies](bool ok, std::string json) {
                                                         replies->push_back(Reply{ok, std::move(json)});
                                                     },
                                             });
        EXPECT_EQ(shell.log, std::vector{logged});
        // The hide has been asked for but not finished, so a reply now would tell the page too
        // early that its window is gone from the screen.
        EXPECT_TRUE(replies->empty()) << body;
        ASSERT_EQ(shell.later.size(), 1u);
        shell.later.front()();
        EXPECT_EQ(*replies, std::vector{ok("null")}) << body;
    }

    FakeShellOperations shell;
    // No reply yet, because the fake has taken the callback. The next call uses a caller without a
    // window, where await_use returns false and the router has to refuse at once.
    EXPECT_EQ(call(shell, "window_await_use", "{}", "toolbar"), std::vector<Reply>{});
    ASSERT_EQ(shell.later.size(), 1u);
    EXPECT_EQ(answer(shell, "window_await_use", "{}", "spare:gone"), failed(R"("window not found: spare:gone")"));
}

TEST(ShellOperationRouter, DialogsAreAskedWithTheirDefaultsAndAnswerWhatTheUserChose) {
    FakeShellOperations shell;
    // One list gathers the replies to the whole series of dialogs. Its order is the order in which
    // the test answers them, so adding a dialog means adding its reply at the same place in the
    // list at the end.
    auto replies = std::make_shared<std::vector<Reply>>();
    auto run = [&](std::string_view operation, std::string_view body) {
        platform::run_shell_operation(shell, platform::ShellRequest{
                                                 .operation = operation,
                                                 .body = body,
                                                 .caller = "editor-1",
                                                 .reply =
                                                     [replies](bool ok, std::string json) {
                                                         replies->push_back(Reply{ok, std::move(json)});
                                                     },
                                             });
    };

    // Without `multiple` the reply is a single path as a JSON string, not an array of one. An
    // empty choice and a nullopt both become null.
    run("dialog_open", "{}");
    ASSERT_TRUE(shell.open_dialog);
    EXPECT_EQ(shell.open_dialog->title, "Open");
    EXPECT_FALSE(shell.open_dialog->multiple || shell.open_dialog->directory || shell.open_dialog->default_path);
    shell.open_chosen(std::vector<std::string>{"/home/user/a.png"});
    run("dialog_open", "{}");
    shell.open_chosen(std::vector<std::string>{});
    run("dialog_open", R"({"directory":true,"defaultPath":"/home/user"})");
    // The default title depends on the kind of dialog: asking for a directory changes "Open" to
    // "Choose Folder". A title from the page, as in the next request, replaces either.
    EXPECT_EQ(shell.open_dialog->title, "Choose Folder");
    EXPECT_EQ(shell.open_dialog->default_path, "/home/user");
    shell.open_chosen(std::nullopt);
    run("dialog_open", R"({"title":"Import","multiple":true,"filters":[{"name":"Images","extensions":["png","JPG"]},)"
                       R"({"extensions":[]},{"name":"No extensions"}]})");
    EXPECT_EQ(shell.open_dialog->title, "Import");
    // Three filters go in and two come out. The one with an empty extension list is kept and gets
    // the name "Files", while the one with no `extensions` key is dropped.
    ASSERT_EQ(shell.open_dialog->filters.size(), 2u);
    EXPECT_EQ(shell.open_dialog->filters[0].name, "Images");
    EXPECT_EQ(shell.open_dialog->filters[0].extensions, (std::vector<std::string>{"png", "JPG"}));
    EXPECT_EQ(shell.open_dialog->filters[1].name, "Files");
    EXPECT_TRUE(shell.open_dialog->filters[1].extensions.empty());
    shell.open_chosen(std::vector<std::string>{"/a.png", "/b \"c\".png"});
    // With `multiple` an empty choice is the array [], where the single choice above gave null.
    // The page can then always treat a list it received as an array.
    run("dialog_open", R"({"multiple":true})");
    shell.open_chosen(std::vector<std::string>{});

    run("dialog_save", R"({"defaultPath":"capture.png"})");
    EXPECT_EQ(shell.save_dialog->title, "Save");
    EXPECT_EQ(shell.save_dialog->default_path, "capture.png");
    shell.save_chosen("/home/user/capture.png");
    run("dialog_save", "{}");
    shell.save_chosen(std::nullopt);

    run("dialog_message", R"({"message":"Delete it?","kind":"warning","buttons":["Cancel","Delete"]})");
    EXPECT_EQ(shell.message_box->title, "Quorvix");
    EXPECT_EQ(shell.message_box->message, "Delete it?");
    EXPECT_EQ(shell.message_box->kind, MessageKind::Warning);
    EXPECT_EQ(shell.message_box->buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    shell.button_pressed("Delete");
    // An empty button list is replaced by a single "OK", so the box can be closed by a button. A
    // missing message becomes empty text rather than an error.
    run("dialog_message", R"({"title":"Oops","kind":"error","buttons":[]})");
    EXPECT_EQ(shell.message_box->title, "Oops");
    EXPECT_EQ(shell.message_box->message, "");
    EXPECT_EQ(shell.message_box->kind, MessageKind::Error);
    EXPECT_EQ(shell.message_box->buttons, std::vector<std::string>{"OK"});
    shell.button_pressed(std::nullopt);
    // An unknown kind falls back to Info instead of being refused. This box is left unanswered, so
    // it shows up in the log but has no reply: ten dialogs are logged and nine replies are
    // expected.
    run("dialog_message", R"({"kind":"question"})");
    EXPECT_EQ(shell.message_box->kind, MessageKind::Info);

    EXPECT_EQ(*replies, (std::vector<Reply>{
                            ok(R"("/home/user/a.png")"),
                            ok("null"),
                            ok("null"),
                            ok(R"(["/a.png","/b \"c\".png"])"),
                            ok("[]"),
                            ok(R"("/home/user/capture.png")"),
                            ok("null"),
                            ok(R"("Delete")"),
                            ok("null"),
                        }));
    EXPECT_EQ(shell.log, (std::vector<std::string>{"open dialog over editor-1", "open dialog over editor-1",
                                                   "open dialog over editor-1", "open dialog over editor-1",
                                                   "open dialog over editor-1", "save dialog over editor-1",
                                                   "save dialog over editor-1", "message box over editor-1",
                                                   "message box over editor-1", "message box over editor-1"}));
}

// The scheme decides: http, https, mailto and tel reach the shell, while file and javascript are
// refused before it is asked.
TEST(ShellOperationRouter, OnlyWebMailAndTelephoneAddressesAreOpened) {
    // The javascript row needs the raw string delimiter x, because its text contains a closing
    // bracket followed by a quote, which would end a plain raw string early.
    for (auto [body, expected, logged] : std::initializer_list<std::tuple<std::string_view, Reply, std::string>>{
             {R"({"url":"https://example.com/a?b=c"})", ok("null"), "open https://example.com/a?b=c"},
             {R"({"url":"http://127.0.0.1:8080"})", ok("null"), "open http://127.0.0.1:8080"},
             {R"({"url":"mailto:someone@example.com"})", ok("null"), "open mailto:someone@example.com"},
             {R"({"url":"tel:+1555"})", ok("null"), "open tel:+1555"},
             {R"({})", failed(R"("an address is needed")"), ""},
             {R"({"url":"file:///etc/passwd"})", failed(R"("only web, mail and telephone addresses can be opened")"),
              ""},
             {R"x({"url":"javascript:alert(1)"})x", failed(R"("only web, mail and telephone addresses can be opened")"),
              ""},
         }) {
        FakeShellOperations shell;
        EXPECT_EQ(answer(shell, "opener_open_url", body), expected) << body;
        EXPECT_EQ(shell.log, logged.empty() ? std::vector<std::string>{} : std::vector{logged}) << body;
    }
    FakeShellOperations shell;
    // The address is one the router accepts, so this failure can only come from the shell, and its
    // text becomes the reply.
    shell.open_result = std::unexpected("Operation not supported");
    EXPECT_EQ(answer(shell, "opener_open_url", R"({"url":"https://example.com"})"),
              failed(R"("Operation not supported")"));
}

// The payload is passed on as the text the page wrote. The space after "id": survives, which it
// would not if the value were parsed and written again by a compact writer. A missing payload is
// sent as null.
TEST(ShellOperationRouter, AnEventIsBroadcastWithItsPayloadAsWritten) {
    // A name that is missing, empty or not a string gives the same error, so {"event":7} does not
    // get the "expected a string" text that a wrong label gets. The refused rows leave the last
    // column empty, as it is not read for them.
    for (auto [body, expected, broadcast] :
         std::initializer_list<std::tuple<std::string_view, Reply, std::pair<std::string, std::string>>>{
             {R"({"event":"capture-saved","payload":{"id": 7, "bytes":[1,2,3]}})",
              ok("null"),
              {"capture-saved", R"({"id": 7, "bytes":[1,2,3]})"}},
             {R"({"event":"settings-changed"})", ok("null"), {"settings-changed", "null"}},
             {R"({"payload":1})", failed(R"("an event needs a name")"), {}},
             {R"({"event":"","payload":1})", failed(R"("an event needs a name")"), {}},
             {R"({"event":7})", failed(R"("an event needs a name")"), {}},
             {"", failed(R"("an event needs a name")"), {}},
         }) {
        FakeShellOperations shell;
        EXPECT_EQ(answer(shell, "event_emit", body), expected) << body;
        if (expected.ok) {
            // Compares the whole list, so the event must have been sent once and not repeated.
            EXPECT_EQ(shell.broadcasts, std::vector{broadcast}) << body;
        } else {
            EXPECT_TRUE(shell.broadcasts.empty()) << body;
        }
    }
}

}  // namespace
