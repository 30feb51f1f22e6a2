#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace app {

// A folder where the program writes temporary files, and how to know them by name.
struct LeftoverPlace {
    std::filesystem::path folder;
    std::function<bool(std::string_view name)> is_leftover;
};

// The temporary files a program stopped mid-way (killed, or the machine off) leaves behind: screen
// grabs in /tmp ("quorvix_{ms}.png", pictures of the screen), the settings' and device id's
// temporaries ("settings.json.tmp-…") and new capture pixels not yet swapped in ("….png.new-…").
[[nodiscard]] std::vector<LeftoverPlace> program_leftover_places();

// Removes the regular files of these places that are known by name, belong to this user and have
// not changed for `min_age` (so that the files of a run still going are left alone). Links are never
// followed. Answers how many went.
std::size_t remove_leftover_files(const std::vector<LeftoverPlace>& places, std::chrono::system_clock::time_point now,
                                  std::chrono::seconds min_age = std::chrono::minutes(1));

}  // namespace app
