#pragma once
// The one failure type of the program. Its message is the exact text the
// general error box shows (before the full stop is appended).
// Plain C++ on purpose: the table reader and other Qt-free code throw it too.

#include <stdexcept>
#include <string>

class OrvalisError : public std::runtime_error {
public:
    explicit OrvalisError(const std::string &message) : std::runtime_error(message) {}
};

// The message texts of the platform operations, %s/%d filled in.
inline OrvalisError openError(const std::string &fileName) {
    return OrvalisError("Unable to open file \"" + fileName + "\"");
}
inline OrvalisError createError(const std::string &fileName) {
    return OrvalisError("Unable to create file \"" + fileName + "\"");
}
inline OrvalisError executeError(const std::string &commandLine, int errorNumber) {
    return OrvalisError("Failed to execute " + commandLine + " : " + std::to_string(errorNumber));
}
inline OrvalisError listIndexError(int index) {
    return OrvalisError("List index (" + std::to_string(index) + ") out of bounds");
}
