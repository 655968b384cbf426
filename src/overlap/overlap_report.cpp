/*
 * Turns lists of electron and hole titles into the text lines of the overlap report.
 * OverlapReportLines pairs every electron with every hole, gets each value from the caller's
 * function and formats it through OverlapValueText. The title tests are separate helpers that look
 * only at a two-character prefix, and nothing is kept between calls.
 */
#include "overlap/overlap_report.h"

#include "contract/solver_contract.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

const char *const NoWaveFunctionsLine = "!! No Wave Funtions";
const char *const NoElectronFunctionLine = "!! No electron wave function";
const char *const NoHoleFunctionLine = "!! No hole wave function";

namespace {
bool startsWith(const std::string &title, const char (&prefix)[3]) {
    // compare stops at the end of the title, so an empty or one-character title simply does not
    // match.
    return title.compare(0, 2, prefix) == 0;
}
} // namespace

bool IsElectronTitle(const std::string &title) {
    return startsWith(title, SolverContract::WavePrefix::Electron);
}

bool IsHoleTitle(const std::string &title) {
    return startsWith(title, SolverContract::WavePrefix::HeavyHole) ||
           startsWith(title, SolverContract::WavePrefix::LightHole);
}

std::string OverlapValueText(double v) {
    // Handled before to_chars, which would write its own lower-case forms for NaN and infinity.
    if (std::isnan(v)) {
        return "Nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "+Inf" : "-Inf";
    }
    // to_chars ignores every locale and already writes at least two exponent
    // digits ("1.2345679e-01"), which is the form wanted apart from the 'E'.
    char buffer[32];
    // Precision 7 counts digits after the point, giving 8 in all. The longest result, such as
    // -2.5000000e-123, takes 15 characters.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 7);
    if (result.ec != std::errc()) {
        return "Nan"; // cannot happen: the buffer holds any double at 8 digits
    }
    std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    if (e != std::string::npos) {
        text[e] = 'E';
    }
    return text;
}

std::vector<std::string> OverlapReportLines(const std::vector<TTitleItem> &WFeItems,
                                            const std::vector<TTitleItem> &WFhItems,
                                            std::int32_t Mode, const OverlapOfPair &overlap) {
    std::vector<std::string> lines;
    if (WFeItems.empty()) {
        lines.emplace_back(NoElectronFunctionLine);
    }
    if (WFhItems.empty()) {
        lines.emplace_back(NoHoleFunctionLine);
    }
    // Both messages appear when both lists are empty, and overlap is not called. Otherwise it must
    // hold a callable, since an empty std::function throws.
    if (!lines.empty()) {
        return lines;
    }

    for (const TTitleItem &e : WFeItems) {
        const std::string S1 = "<" + e.Title;
        // Added before any value is known, so an electron whose overlaps are all 0 still has its
        // header.
        lines.push_back(S1 + ": ");
        for (const TTitleItem &h : WFhItems) {
            std::string S2 = " | " + h.Title + ">";
            double v = overlap(e, h);
            // Squaring comes before the zero test, so 1e-200 underflows to 0 and its line is left
            // out. NaN differs from 0 and is reported.
            if (Mode == 2) {
                S2 += "^2";
                v = v * v;
            }
            std::string S3 = " : " + OverlapValueText(v);
            for (char &c : S3) {
                if (c == ',') {
                    c = '.';
                }
            }
            if (v != 0) {
                // For titles el1 and hh1 and an overlap of 0.5, Mode 2 gives "<el1 | hh1>^2 :
                // 2.5000000E-01".
                std::string line = S1;
                line.append(S2).append(S3);
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}
