#include "overlap/overlap_report.h"
#include "plain_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using Lines = std::vector<std::string>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(OverlapValueText, Formats) {
    // The format has seven decimals and an exponent of at least two digits, three where needed.
    // Rounding can carry into the exponent: 9.99999996 rounds to 10.0000000 and is written
    // 1.0000000E+01. The sign of a NaN is dropped, while infinities always carry theirs.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.123456789, "1.2345679E-01"},
        {1.5E-12, "1.5000000E-12"},
        {1, "1.0000000E+00"},
        {-0.25, "-2.5000000E-01"},
        {2.5E-123, "2.5000000E-123"},
        {1e-100, "1.0000000E-100"},
        {1e100, "1.0000000E+100"},
        {1e5, "1.0000000E+05"},
        {-12345.678, "-1.2345678E+04"},
        {9.99999999e-5, "1.0000000E-04"},
        {9.99999996, "1.0000000E+01"},
        {5e-324, "4.9406565E-324"},
        {NaN, "Nan"},
        {-NaN, "Nan"},
        {Inf, "+Inf"},
        {-Inf, "-Inf"},
    };
    for (const auto &[value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(OverlapValueText(value), text);
    }
}

TEST(OverlapTitles, ElectronAndHoleByFirstTwoCharacters) {
    struct Case {
        const char *title;
        bool electron;
        bool hole;
    };
    // Only the first two characters count, and case matters: "el" marks an electron, "hh" or "lh"
    // a hole. A leading blank is not skipped, and a title of one character is neither.
    const std::vector<Case> cases = {
        {"el", true, false},    {"el1", true, false}, {"electron", true, false},
        {"e", false, false},    {"", false, false},   {"El1", false, false},
        {" el1", false, false}, {"hh", false, true},  {"hh1", false, true},
        {"lh1", false, true},   {"hx", false, false}, {"Hh1", false, false},
        {"h", false, false},    {"l", false, false},  {"hl1", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("title \"") + c.title + "\"");
        EXPECT_EQ(IsElectronTitle(c.title), c.electron);
        EXPECT_EQ(IsHoleTitle(c.title), c.hole);
    }
}

namespace {

/// Overlap values by (electron title, hole title); records the call order.
struct FakeOverlaps {
    std::map<std::pair<std::string, std::string>, double> values;
    std::vector<std::string> calls;

    OverlapOfPair function() {
        // The lambda captures this, so the FakeOverlaps object must outlive the function it hands
        // out. The call is recorded before the lookup, and at() throws for a pair the test has not
        // listed.
        return [this](const TTitleItem &e, const TTitleItem &h) {
            calls.push_back(e.Title + "/" + h.Title + "@" + std::to_string(e.Num) + "," +
                            std::to_string(h.Num));
            return values.at({e.Title, h.Title});
        };
    }
};

const std::vector<TTitleItem> Electrons = {{"el1", 0}, {"el2", 3}};
const std::vector<TTitleItem> Holes = {{"hh1", 1}, {"lh1", 2}};

} // namespace

TEST(OverlapReport, SquaredAndPlainPairLines) {
    FakeOverlaps f;
    f.values = {{{"el1", "hh1"}, 0.5},
                {{"el1", "lh1"}, -0.25},
                {{"el2", "hh1"}, 0.123456789},
                {{"el2", "lh1"}, 1.5e-6}};

    // Mode 2 squares the value, so the sign of -0.25 is lost and 0.0625 is written.
    EXPECT_EQ(OverlapReportLines(Electrons, Holes, 2, f.function()),
              (Lines{"<el1: ", "<el1 | hh1>^2 : 2.5000000E-01", "<el1 | lh1>^2 : 6.2500000E-02",
                     "<el2: ", "<el2 | hh1>^2 : 1.5241579E-02", "<el2 | lh1>^2 : 2.2500000E-12"}));
    // Electrons outer, holes inner; Num is passed through as given.
    EXPECT_EQ(f.calls, (Lines{"el1/hh1@0,1", "el1/lh1@0,2", "el2/hh1@3,1", "el2/lh1@3,2"}));

    // Any mode other than 2 is the plain overlap, sign kept.
    for (std::int32_t mode : {1, 0, 3, -2}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(OverlapReportLines(Electrons, Holes, mode, f.function()),
                  (Lines{"<el1: ", "<el1 | hh1> : 5.0000000E-01", "<el1 | lh1> : -2.5000000E-01",
                         "<el2: ", "<el2 | hh1> : 1.2345679E-01", "<el2 | lh1> : 1.5000000E-06"}));
    }
}

TEST(OverlapReport, ZeroValuesGetNoLineButEveryElectronItsHeader) {
    FakeOverlaps f;
    // The test for zero applies to the value to be written. 1e-200 squared is too small for a
    // double and becomes 0, so it has no line in mode 2 but does in mode 1. -0.0 equals 0 and is
    // left out in both.
    f.values = {{{"el1", "hh1"}, 0.0},
                {{"el1", "lh1"}, 1e-200}, // squares to 0
                {{"el2", "hh1"}, -0.0},
                {{"el2", "lh1"}, 2.0}};

    EXPECT_EQ(OverlapReportLines(Electrons, Holes, 2, f.function()),
              (Lines{"<el1: ", "<el2: ", "<el2 | lh1>^2 : 4.0000000E+00"}));
    EXPECT_EQ(
        OverlapReportLines(Electrons, Holes, 1, f.function()),
        (Lines{"<el1: ", "<el1 | lh1> : 1.0000000E-200", "<el2: ", "<el2 | lh1> : 2.0000000E+00"}));
}

TEST(OverlapReport, NanAndInfinityAreNotZeroAndAreWritten) {
    FakeOverlaps f;
    // NaN compares unequal to zero, so it gets a line. Squaring turns -Inf into +Inf.
    f.values = {{{"el", "hh"}, NaN}, {{"el", "lh"}, -Inf}};
    const std::vector<TTitleItem> e = {{"el", 0}};
    const std::vector<TTitleItem> h = {{"hh", 0}, {"lh", 1}};
    EXPECT_EQ(OverlapReportLines(e, h, 1, f.function()),
              (Lines{"<el: ", "<el | hh> : Nan", "<el | lh> : -Inf"}));
    EXPECT_EQ(OverlapReportLines(e, h, 2, f.function()),
              (Lines{"<el: ", "<el | hh>^2 : Nan", "<el | lh>^2 : +Inf"}));
}

TEST(OverlapReport, EmptyListsGiveOnlyTheMissingLines) {
    FakeOverlaps f;
    // One empty list is enough to suppress the pair lines and electron headers, and the overlap
    // function is then not called at all, as the check of f.calls shows.
    EXPECT_EQ(OverlapReportLines({}, {}, 2, f.function()),
              (Lines{"!! No electron wave function", "!! No hole wave function"}));
    EXPECT_EQ(OverlapReportLines({}, Holes, 2, f.function()),
              (Lines{"!! No electron wave function"}));
    EXPECT_EQ(OverlapReportLines(Electrons, {}, 2, f.function()),
              (Lines{"!! No hole wave function"}));
    EXPECT_TRUE(f.calls.empty());
    EXPECT_STREQ(NoWaveFunctionsLine, "!! No Wave Funtions");
    EXPECT_STREQ(NoElectronFunctionLine, "!! No electron wave function");
    EXPECT_STREQ(NoHoleFunctionLine, "!! No hole wave function");
}

namespace {

/// glibc keeps the data of a locale loaded through LOCPATH for the rest of
/// the process; that is not a leak of ours.
struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
    LeakCheckPause() {
        // Disabling and enabling must come in pairs, which the constructor and destructor ensure.
        // The pause covers only the scope of the object, so leaks in the test body are still
        // found.
        __lsan_disable();
    }
    ~LeakCheckPause() {
        __lsan_enable();
    }
#endif
};

// With this facet a stream writes 1.5 as "1,5" and the integer 1234567 as "1.234.567".
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

/// Makes the C and C++ global locales use a comma decimal separator for its
/// lifetime. The C locale is one of the usual comma locales when installed,
/// otherwise de_DE is generated into a temporary folder (LOCPATH) when the
/// system can; the C++ locale always gets a comma numpunct facet.
class CommaLocale {
public:
    CommaLocale() : savedCpp_(std::locale()), savedC_(std::setlocale(LC_ALL, nullptr)) {
        [[maybe_unused]] const LeakCheckPause pause;
        savedLocPath_ = environmentValue("LOCPATH");
        cName_ = trySetCLocale();
        if (cName_.empty()) {
            cName_ = generateAndSet();
        }
#ifdef _WIN32
        // MinGW's C++ library knows no named locale but "C" (it throws).
        std::locale base = std::locale::classic();
#else
        std::locale base = cName_.empty() ? std::locale::classic() : std::locale(cName_.c_str());
#endif
        // An unnamed locale leaves the C locale as set above.
        std::locale::global(std::locale(base, new CommaPunct));
    }
    ~CommaLocale() {
        [[maybe_unused]] const LeakCheckPause pause;
        setEnvironmentValue("LOCPATH", savedLocPath_);
        std::locale::global(savedCpp_);
        std::setlocale(LC_ALL, savedC_.c_str());
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    /// The C locale in effect writes a comma (printf would).
    bool cLocaleHasComma() const {
        return std::localeconv()->decimal_point[0] == ',';
    }

private:
    static std::string trySetCLocale() {
        // The last two are the Windows names.
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "nl_NL.UTF-8", "ru_RU.UTF-8", "German_Germany.1252", "de-DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                return name;
            }
        }
        return {};
    }

    std::string generateAndSet() {
#ifdef _WIN32
        return {}; // no localedef
#endif
        tempDir_ = std::make_unique<TempDir>();
        const std::string command =
            "localedef -i de_DE -f UTF-8 " + tempDir_->path() + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            return {};
        }
        setEnvironmentValue("LOCPATH", tempDir_->path());
        return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : "";
    }

    std::locale savedCpp_;
    std::string savedC_;
    std::optional<std::string> savedLocPath_;
    std::string cName_;
    std::unique_ptr<TempDir> tempDir_; ///< the generated locale, when one was needed
};

} // namespace

TEST(OverlapReport, PointWhateverTheLocale) {
    CommaLocale comma;
    // The locale really is a comma one: the C++ one always, the C one when
    // the system has or can make a comma locale.
    std::ostringstream probe;
    // A stream takes the global locale when it is constructed, so probe must be created after
    // comma.
    probe << 1.5;
    ASSERT_EQ(probe.str(), "1,5");
    if (!comma.cLocaleHasComma()) {
        std::cout << "[  NOTE    ] no comma C locale available; C++ locale checked only\n";
    }

    EXPECT_EQ(OverlapValueText(0.123456789), "1.2345679E-01");
    EXPECT_EQ(OverlapValueText(-1234567.0), "-1.2345670E+06");
    FakeOverlaps f;
    f.values = {{{"el1", "hh1"}, 0.5}};
    EXPECT_EQ(OverlapReportLines({{"el1", 0}}, {{"hh1", 0}}, 2, f.function()),
              (Lines{"<el1: ", "<el1 | hh1>^2 : 2.5000000E-01"}));
}
