#pragma once
// A child process on Windows, without Qt (the solver start's Windows half;
// solver_process_windows.cpp puts the event loop around it). The child runs
// in a job object of its own that kills everything in it when its last
// handle is closed: Stop, and a program that ends or is killed, take the
// solver's own children with it, as a process group does elsewhere.

#include <string>
#include <vector>

class WindowsChild {
public:
    WindowsChild() = default;
    /// Closes everything; what still runs in the job is killed.
    ~WindowsChild();
    WindowsChild(const WindowsChild &) = delete;
    WindowsChild &operator=(const WindowsChild &) = delete;

    /// Starts program (a full file name, not looked up on the PATH) with
    /// the command line of argv (argv[0] its name; windowsCommandLine), in
    /// folder, standard input from NUL, standard output and error into one
    /// pipe, no console window. Its environment is this process's with
    /// extraEnvironment ("NAME=value") put in, replacing an entry of the
    /// same name (names compared without regard to case). Returns 0, or
    /// GetLastError() of the step that failed: nothing runs then.
    unsigned long start(const std::wstring &program, const std::vector<std::wstring> &argv,
                        const std::wstring &folder,
                        const std::vector<std::wstring> &extraEnvironment = {});

    bool started() const { return process_ != nullptr; }
    /// Signalled once the process has ended (for a wait or an event notifier).
    void *processHandle() const { return process_; }
    /// Waits up to ms milliseconds; true once the process has ended.
    bool waitForEnd(unsigned long ms) const;
    /// The exit code of the ended process.
    unsigned long exitCode() const;
    /// Appends what the pipe holds now to out, without waiting. False once
    /// the pipe is empty and every writer has closed it.
    bool readAvailable(std::string &out);
    /// Ends every process of the job at once (Windows has no polite request
    /// for a console program without a console of ours).
    void terminateAll() const;
    /// Lets go of the process and the pipe; the job stays, and with it
    /// whatever the process started, until closeJob().
    void closeProcess();
    /// Closes the job: whatever still runs in it is killed.
    void closeJob();

private:
    void *process_ = nullptr;
    void *job_ = nullptr;
    void *output_ = nullptr;
};
