// The program's entry: one running instance per user, the GTK shell with its web views, the command
// bridge, then the setup step and the event loop.

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

#include "app/capture_to_file.h"
#include "app/command_line.h"
#include "app/command_registrations.h"
#include "app/deep_links.h"
#include "app/hotkey_bindings.h"
#include "app/image_files.h"
#include "app/instance_requests.h"
#include "app/leftover_files.h"
#include "app/startup.h"
#include "app/tray_menu.h"
#include "app_config.h"
#include "bridge/capture_state.h"
#include "bridge/command_table.h"
#include "capture/capture_source.h"
#include "db/damaged_database.h"
#include "platform/linux/dialogs_gtk.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/hotkeys_x11.h"
#include "platform/linux/libsecret_store.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/portal_global_shortcuts.h"
#include "platform/linux/portal_screen_access.h"
#include "platform/linux/portal_screen_grabber.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/tray_appindicator.h"
#include "platform/linux/tray_automation.h"
#include "platform/linux/wayland_session.h"
#include "platform/linux/wayland_shortcut_notice.h"
#include "platform/linux/window_list_x11.h"
#include "platform/linux/x11_own_connection.h"
#include "platform/linux/x11_screen_access.h"
#include "platform/linux/x11_screen_grabber.h"
#include "storage/locations.h"

namespace {

using platform::linux_desktop::AppIndicatorTray;
using platform::linux_desktop::GtkShell;
using platform::linux_desktop::SingleInstance;

int fail_start(const std::string& cause) {
    std::cerr << "error while running Quorvix Vidirir: " << cause << '\n';
    return EXIT_FAILURE;
}

std::string current_directory() {
    char* cwd = g_get_current_dir();
    std::string folder{cwd};
    g_free(cwd);
    return folder;
}

// A failed request of the command line: one line with the reason, and a status scripts can test.
int fail_request(const std::string& reason) {
    std::cerr << "quorvix-vidirir: " << reason << '\n';
    return EXIT_FAILURE;
}

// `capture … --output FILE`: no window, no running program needed.
int capture_to_file(const app::CommandLine& line) {
    platform::linux_desktop::X11ScreenGrabber x11_grabber{platform::linux_desktop::own_x11_connection()};
    // In a Wayland session the portal's picture is the screen.
    platform::linux_desktop::PortalScreenGrabber portal_grabber;
    const bool wayland = platform::linux_desktop::wayland_session_from_environment();
    capture::CaptureSource source{
        .grabber = wayland ? static_cast<platform::ScreenGrabber*>(&portal_grabber) : &x11_grabber,
        .grabber_only = wayland};
    app::ScreenGrabs grabs{
        .full = [&] { return capture::capture_fullscreen(source); },
        .region =
            [&](const app::Geometry& geometry) {
                return capture::capture_region(
                    source, {.x = geometry.x, .y = geometry.y, .width = geometry.width, .height = geometry.height});
            },
        .wait = [](unsigned seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); },
    };
    // The PNG goes to the real standard output; a grabbing tool that prints sees standard error.
    int standard_output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (standard_output < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return fail_request("cannot set standard output aside");
    auto written = app::capture_to_file(line, grabs, standard_output);
    close(standard_output);
    return written ? EXIT_SUCCESS : fail_request(written.error());
}

// Where the desktop offers no global shortcuts, the user learns once (not at every start) how to bind
// the command line to keys instead.
void tell_once_about_shortcuts() {
    const auto tell = [] {
        const platform::MessageBoxOptions notice{
            .title = std::string{platform::linux_desktop::shortcut_notice_title},
            .message = std::string{platform::linux_desktop::shortcut_notice_message},
            .kind = platform::MessageKind::Info,
            .buttons = {"OK"}};
        platform::linux_desktop::show_message_box(nullptr, notice, [](std::optional<std::string>) {});
    };
    auto folder = storage::get_data_dir();
    if (!folder) return tell();
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    platform::linux_desktop::tell_once(*folder, tell);
}

void quit_on_signal(int signal_number, GtkShell& shell) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) -> gboolean {
            static_cast<GtkShell*>(data)->quit(EXIT_SUCCESS);
            return G_SOURCE_REMOVE;
        },
        &shell);
}

}  // namespace

int main(int argc, char** argv) {
    // Each capture frees buffers of tens of MiB (the grab, the PNG being written). After the first
    // such free glibc would raise its mmap threshold and serve the next ones from its heap, which
    // keeps them after they are freed; a fixed threshold gives every large block back to the system.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    auto command_line = app::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!command_line) {
        std::cerr << "quorvix-vidirir: " << command_line.error() << "\n\n" << app::usage_text();
        return 2;
    }
    if (command_line->action == app::CommandLine::Action::PrintVersion) {
        std::cout << app_config::version << '\n';
        return EXIT_SUCCESS;
    }
    if (command_line->action == app::CommandLine::Action::PrintHelp) {
        std::cout << app::usage_text();
        return EXIT_SUCCESS;
    }
    if (command_line->action == app::CommandLine::Action::CaptureToFile) return capture_to_file(*command_line);
    // Automation is allowed only for a start made by a WebDriver, which names its inspector server.
    bool automation = command_line->automation && g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;

    auto instance = SingleInstance::acquire();
    if (!instance) return fail_start(instance.error());
    if (!instance->is_primary()) {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        auto forwarded = instance->forward({.arguments = arguments, .working_directory = current_directory()});
        return forwarded ? EXIT_SUCCESS : fail_request(forwarded.error());
    }
    // Files that cannot be opened stop a first start before any window comes up, as they would be
    // refused by a running program.
    if (command_line->action == app::CommandLine::Action::Open) {
        if (auto files = app::resolve_image_files(command_line->files, current_directory()); !files)
            return fail_request(files.error());
    }

    // Only the one running instance cleans up after runs that were stopped mid-way.
    app::remove_leftover_files(app::program_leftover_places(), std::chrono::system_clock::now());

    if (!gtk_init_check(&argc, &argv)) return fail_start("cannot open the display");
    g_set_prgname("quorvix-vidirir");
    g_set_application_name(app_config::product_name);

    db::set_damage_listener([](const std::filesystem::path& kept_as) {
        platform::linux_desktop::post_to_main_thread([notice = db::damage_notice(kept_as)] {
            const platform::MessageBoxOptions box{.title = "Capture history rebuilt",
                                                  .message = notice,
                                                  .kind = platform::MessageKind::Warning,
                                                  .buttons = {"OK"}};
            platform::linux_desktop::show_message_box(nullptr, box, [](std::optional<std::string>) {});
        });
    });

    bridge::CaptureState capture_state;
    bridge::CommandTable commands;
    commands.set_main_thread_poster(platform::linux_desktop::post_to_main_thread);
    platform::linux_desktop::GtkImageClipboard image_clipboard;
    platform::linux_desktop::LibsecretStore secret_store;
    platform::linux_desktop::X11WindowList window_list;
    auto screen_grabber = platform::linux_desktop::X11ScreenGrabber::for_toolkit_display();
    // A Wayland session: the screen through the desktop portal, the window picked in its dialog.
    const bool wayland = platform::linux_desktop::toolkit_on_wayland();
    auto portal_grabber = platform::linux_desktop::PortalScreenGrabber::for_toolkit_display();
    capture::CaptureSource capture_source{.grabber = &screen_grabber};
    // `QUORVIX_SCREEN_GRAB=tool` takes every capture through the screencapture tool, as when the screen
    // cannot be grabbed here: the pipeline bench/capture times the program's own grab against.
    if (const char* grab = g_getenv("QUORVIX_SCREEN_GRAB"); grab != nullptr && std::string_view(grab) == "tool") {
        capture_source = {};
    }
    if (wayland) {
        capture_source = {.grabber = &portal_grabber, .grabber_only = true, .window_picker = [&portal_grabber] {
                              return portal_grabber.pick_with_dialog();
                          }};
    }
    app::register_commands(commands, {.capture_state = capture_state,
                                      .windows = window_list,
                                      .capture_source = capture_source,
                                      .clipboard = image_clipboard,
                                      .secret_store = secret_store});
    AppIndicatorTray tray;
    // Only a start made for automation lets tests read and pick the tray menu.
    if (automation) platform::linux_desktop::register_tray_automation(commands, tray);

    auto shell = GtkShell::create({
        .commands = commands,
        .automation = automation,
        .window_opened =
            [&capture_state](std::string_view label, std::string_view page) {
                if (auto slot = bridge::handoff_slot_of_page(page)) capture_state.claim_for_window(*slot, label);
            },
        .window_closed = [&capture_state](std::string_view label) { capture_state.drop_claimed_by(label); },
    });
    if (!shell) return fail_start(shell.error());
    GtkShell& desktop = **shell;
    platform::linux_desktop::X11ScreenAccess x11_screen_access;
    platform::linux_desktop::PortalScreenAccess portal_screen_access;
    platform::ScreenAccess& screen_access =
        wayland ? static_cast<platform::ScreenAccess&>(portal_screen_access) : x11_screen_access;
    app::TrayActions tray_actions(desktop,
                                  [&desktop](std::string_view label) { return desktop.window_visible(label); });
    platform::linux_desktop::X11GlobalHotkeys x11_hotkeys;
    platform::linux_desktop::PortalGlobalShortcuts portal_shortcuts;
    platform::GlobalHotkeys& hotkeys = wayland ? static_cast<platform::GlobalHotkeys&>(portal_shortcuts) : x11_hotkeys;

    app::InstanceRequests requests(desktop, [](std::chrono::seconds delay, std::function<void()> task) {
        g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, static_cast<unsigned>(delay.count()),
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    });

    std::string listen_error;
    app::SetupContext setup{.shell = desktop, .screen_access = screen_access};
    setup.create_tray = [&] { return app::create_tray(tray, tray_actions, AppIndicatorTray::installed_icon_path()); };
    setup.register_hotkeys = [&] {
        auto registered = app::register_default_hotkeys(hotkeys, desktop);
        if (!registered && registered.error() == platform::linux_desktop::no_global_shortcuts_advice)
            tell_once_about_shortcuts();
        return registered;
    };
    setup.subscribe_deep_links = [&] {
        // Requests for the pages wait until the toolbar page, which carries them out, listens.
        desktop.when_page_loaded("toolbar", [&requests] { requests.toolbar_ready(); });
        // A start that carries quorvix: addresses is how the desktop delivers a deep link; a start
        // with a command asks for a capture or opens files; any other start is a second launch.
        auto listening = instance->listen([&requests](const SingleInstance::Launch& launch) {
            return requests.handle_arguments(launch.arguments, launch.working_directory);
        });
        if (!listening) listen_error = listening.error();
        if (auto own = requests.handle(*command_line, current_directory(), true); !own)
            std::cerr << "quorvix-vidirir: " << own.error() << '\n';
    };
    if (auto ready = app::run_setup(setup); !ready) return fail_start(ready.error());
    if (!listen_error.empty()) return fail_start(listen_error);

    quit_on_signal(SIGINT, desktop);
    quit_on_signal(SIGTERM, desktop);
    return desktop.run();
}
