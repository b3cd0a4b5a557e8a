// The pieces of the backup commands that do not need a dialog: the offered file name and
// the blocking worker that shows the dialog.

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "commands/data_commands.hpp"

namespace dovrenik {
namespace {

TEST(DataCommands, DefaultNameCarriesTheLocalTime) {
    EXPECT_TRUE(std::regex_match(data_commands::default_backup_name(),
                                 std::regex(R"(dovrenik_backup_\d{8}_\d{6}\.json)")))
        << data_commands::default_backup_name();
}

TEST(DataCommands, WorkerAnswersTheDialogOrItsFailure) {
    auto chosen = data_commands::run_on_blocking_worker(
        [] { return data_commands::DialogChoice(std::optional<std::filesystem::path>("/tmp/x")); });
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->value(), "/tmp/x");
    auto failed = data_commands::run_on_blocking_worker(
        []() -> data_commands::DialogChoice { throw std::runtime_error("dialog crashed"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "dialog crashed");
}

}  // namespace
}  // namespace dovrenik
