/*
 * Runs the argument check on literal JSON and compares the outcome as text. One table holds calls
 * that must pass, the other pairs each bad call with its full error message, so a change in
 * wording fails here as well as a change in the rules.
 */
#include "platform/shell_argument_check.h"

#include <gtest/gtest.h>

#include "json/parser.h"

namespace {

// Folds success and failure into one string: "ok" when the check passes, otherwise its error text.
// Both tests can then compare plain strings.
std::string check(std::string_view operation, std::string_view arguments) {
    auto object = json::parse(arguments);
    EXPECT_TRUE(object.has_value()) << arguments;
    auto checked = platform::check_shell_arguments(operation, *object);
    return checked ? "ok" : checked.error();
}

// Beyond plain matches, the cases pin down the lenient edges: a fractional width of 800.5, null
// for x and title, no label at all, an unknown key holding an array, a filter without a name and
// with no extensions, and an operation that has no entry in the key table.
TEST(ShellArgumentCheck, KeysOfTheRightTypeOrAbsentOrNullPass) {
    for (auto [operation, arguments] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"window_create", R"({"label":"editor-1","url":"index.html","width":800.5,"focus":false})"},
             {"window_create", R"({"label":"editor-1","url":"index.html","x":null,"title":null})"},
             {"window_prepare", R"({"url":"overlay.html","oneAtATime":true})"},
             {"window_show", R"({})"},
             {"window_set_size", R"({"width":10,"height":20,"unknown":[1]})"},
             {"window_hide_off_screen", R"({"withinMs":200})"},
             {"dialog_open", R"({"filters":[{"name":"Images","extensions":["png","jpg"]},{"extensions":[]}]})"},
             {"dialog_message", R"({"message":"Saved","kind":"info","buttons":["Cancel","OK"]})"},
             {"window_list", R"({"label":7})"},
         })
        EXPECT_EQ(check(operation, arguments), "ok") << operation << " " << arguments;
}

// The cases cover wrong scalars and wrong nested values. One number among the buttons spoils the
// whole array, and a string in a filter's extensions is reported against the top-level key
// `filters`, not the inner one.
TEST(ShellArgumentCheck, AKeyOfAnotherTypeIsRefusedWithItsName) {
    for (auto [operation, arguments, expected] :
         std::initializer_list<std::tuple<std::string_view, std::string_view, std::string_view>>{
             {"window_create", R"({"label":"a","url":"index.html","width":"800"})",
              "invalid args `width` for shell operation `window_create`: expected a number"},
             {"window_prepare", R"({"url":"index.html","oneAtATime":1})",
              "invalid args `oneAtATime` for shell operation `window_prepare`: expected a boolean"},
             {"window_close", R"({"label":3})",
              "invalid args `label` for shell operation `window_close`: expected a string"},
             {"window_set_always_on_top", R"({"value":"yes"})",
              "invalid args `value` for shell operation `window_set_always_on_top`: expected a boolean"},
             {"opener_open_url", R"({"url":["https://example.com"]})",
              "invalid args `url` for shell operation `opener_open_url`: expected a string"},
             {"dialog_message", R"({"message":"m","buttons":["OK",2]})",
              "invalid args `buttons` for shell operation `dialog_message`: expected an array of strings"},
             {"dialog_save", R"({"filters":[{"name":"PNG","extensions":"png"}]})",
              "invalid args `filters` for shell operation `dialog_save`: expected an array of filters, each {name: "
              "string, extensions: array of strings}"},
         })
        EXPECT_EQ(check(operation, arguments), expected) << arguments;
}

}  // namespace
