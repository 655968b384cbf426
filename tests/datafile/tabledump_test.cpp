#include "plain_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ProgramResult dump(const std::vector<std::string> &arguments) {
    return runProgram(ORVALIS_TABLEDUMP, arguments);
}

} // namespace

TEST(TableDump, PrintsTheTableAsJson) {
    TempDir folder;
    const std::string file = folder.file("t.txt");
    writeFileBytes(file, "x\t\xE9\"\\\x01"
                         "z\ty\n0.1\t1e300\t-0\n1\tNaN\t-inf\n3\t4\n2,5\t5e-324\tInf\n");

    const auto full = dump({file});
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_EQ(full.out, "{\"HeaderLines\":1,\"YChannels\":2,\"XValues\":3,\"FillNoValue\":false,"
                        "\"ChannelLabels\":[\"x\",\"\\u00E9\\\"\\\\\\u0001z\",\"y\"],"
                        "\"rows\":[[0.1,1e+300,-0],[1,\"nan\",\"-inf\"],[2.5,5e-324,\"inf\"]]}\n");

    const auto summary = dump({"--summary", file});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_EQ(summary.out, "{\"HeaderLines\":1,\"YChannels\":2,\"XValues\":3,\"FillNoValue\":false,"
                           "\"ChannelLabels\":[\"x\",\"\\u00E9\\\"\\\\\\u0001z\",\"y\"]}\n");
}

TEST(TableDump, FailedLoadPrintsTheError) {
    TempDir folder;
    const std::string missing = folder.file("missing.txt");
    const auto result = dump({missing});
    EXPECT_EQ(result.exitCode, 1);
    // The name as a JSON string holds it: a Windows path's backslashes doubled.
    std::string inJson;
    for (const char c : missing) {
        inJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    EXPECT_EQ(result.out, "{\"error\":\"Unable to open file \\\"" + inJson + "\\\"\"}\n");

    writeFileBytes(folder.file("empty.txt"), "");
    const auto empty = dump({folder.file("empty.txt")});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out, "{\"error\":\"List index (0) out of bounds\"}\n");
}
