#pragma once
// The one command-line string a Windows program receives: CreateProcessW
// takes no argument vector, and each program splits the string again itself
// (CommandLineToArgvW and the C runtime's start-up code follow the same
// rules for everything after the program's name). Plain C++, so the rules
// are tested on every system.

#include <string>
#include <vector>

/// argument as one word of a Windows command line, read back unchanged:
/// kept as it is when it has no blank, tab, line break or quote and is not
/// empty; otherwise in quotes, with each quote inside as \" and the
/// backslashes before a quote (or before the closing quote) doubled.
/// Backslashes elsewhere are literal and stay single.
std::wstring quoteWindowsArgument(const std::wstring &argument);

/// The command line for argv (argv[0] the program's name): the words
/// joined by single blanks.
std::wstring windowsCommandLine(const std::vector<std::wstring> &argv);
