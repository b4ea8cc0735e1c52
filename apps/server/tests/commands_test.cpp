// What is said about a power program that ended: nothing when it succeeded,
// else one line naming why.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include "commands/commands.h"

namespace nrvn::commands {
namespace {

TEST(FailureReason, PrefersWhatTheProgramSaidAndKeepsItToOneLine) {
    struct {
        int status;
        std::string errorText, reason;
    } cases[] = {
        {W_EXITCODE(0, 0), "a warning on success\n", ""},
        {W_EXITCODE(1, 0), "  Access denied\n", "Access denied"},
        {W_EXITCODE(1, 0), "Failed\r\nSee the journal\n", "Failed\\r\\nSee the journal"},
        {W_EXITCODE(4, 0), "", "exit status 4"},
        {W_EXITCODE(0, SIGKILL), " \n", "killed by signal 9"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureReason(c.status, c.errorText), c.reason) << c.errorText;
}

}  // namespace
}  // namespace nrvn::commands
