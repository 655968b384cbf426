/*
 * Checks how a failure thrown inside guarded() becomes an error box and what each answer leads to.
 * Most tests use a fake that records messages and counts terminations, so the test itself lives on
 * after Cancel; the last one lets the real services end a child process.
 */
#include "platform/error_guard.h"
#include "platform/orvalis_error.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(GeneralErrorBox, WordingAppendsFullStopOnlyWhenMissing) {
    const QString tail = "\n\nPress OK to ignore and risk data corruption.\n"
                         "Press Cancel to kill the program.";
    EXPECT_EQ(generalErrorText("Unable to open file \"/x/a.txt\""),
              "Unable to open file \"/x/a.txt\"." + tail);
    EXPECT_EQ(generalErrorText("Done."), "Done." + tail);
    // Empty text does not end in a full stop either, so the message begins with the added one.
    EXPECT_EQ(generalErrorText(""), "." + tail);
}

TEST(GeneralErrorBox, OkReturnsToCallerAndLaterStepsDoNotRun) {
    FakeUiServices ui;
    int steps = 0;
    guarded(ui, nullptr, [&] {
        ++steps;
        throw createError("/ro/x.txt");
        ++steps; // never reached
    });
    EXPECT_EQ(steps, 1);
    // ASSERT, because the next lines index the first entry.
    ASSERT_EQ(ui.errorMessages.size(), 1);
    EXPECT_TRUE(ui.errorMessages[0].startsWith("Unable to create file \"/ro/x.txt\"."));
    EXPECT_EQ(ui.errorCaptions[0], "Orvalis");
    EXPECT_EQ(ui.terminations, 0);
}

TEST(GeneralErrorBox, NoBoxWithoutFailure) {
    FakeUiServices ui;
    guarded(ui, nullptr, [] {});
    EXPECT_TRUE(ui.errorMessages.isEmpty());
}

TEST(GeneralErrorBox, CancelAsksToEndTheProcess) {
    FakeUiServices ui;
    // False is the answer for Cancel.
    ui.errorBoxAnswer = false;
    guarded(ui, nullptr, [] { throw executeError("1dpoi.exe noname", 2); });
    // The first 36 characters end at the colon, leaving the rest of the wording open; value(0)
    // yields an empty string if no box came.
    EXPECT_EQ(ui.errorMessages.value(0).left(36), "Failed to execute 1dpoi.exe noname :");
    EXPECT_EQ(ui.terminations, 1);
}

// The real services end the process at once; run it in a child process.
class CancellingServices : public QtUiServices {
public:
    bool generalErrorBox(QWidget *, const QString &, const QString &) override { return false; }
};

TEST(GeneralErrorBoxDeathTest, CancelEndsTheProcessAtOnce) {
    // Exit code 1 must come from the guard: if guarded() returned, the child would leave with 0
    // and the test would fail.
    EXPECT_EXIT(
        {
            CancellingServices ui;
            guarded(ui, nullptr, [] { throw listIndexError(0); });
            std::exit(0); // not reached when Cancel ends the process
        },
        ::testing::ExitedWithCode(1), "");
}
