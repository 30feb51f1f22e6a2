#pragma once

#include <optional>
#include <string>
#include <vector>

namespace screencapture::testing {

struct Outcome {
    int exit_status = -1;  // -1 when the program did not exit normally
    std::string error_output;
};

// Runs a program with the given arguments and this process's environment, except that DISPLAY is set to
// `display` or removed when it is empty; waits for it and collects its standard error.
[[nodiscard]] Outcome run_program(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& display);

}  // namespace screencapture::testing
