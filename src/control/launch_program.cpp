/*
 * Runs a program to its end on the calling thread: the arguments become a C array for posix_spawn,
 * and a blocking wait follows a successful start.
 */
#include "control/launch_program.h"

#include "platform/orvalis_error.h"

#include <QFile>

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

void LaunchProgram(const QString &program, const QStringList &arguments,
                   const QString &commandLine) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> args;
    args.push_back(QFile::encodeName(program.section(QLatin1Char('/'), -1)));
    for (const QString &a : arguments)
        args.push_back(a.toUtf8());
    std::vector<char *> argv;
    // These pointers reach into args, which must stay unchanged until posix_spawn returns.
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // glibc's posix_spawn reports a failed exec (missing file, no execute
    // right) as its result, with the system's error number.
    const int rc = posix_spawn(&pid, path.constData(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        throw executeError(commandLine.toStdString(), rc);

    int status = 0;
    // A signal can interrupt the wait; without the retry the caller would go on while the program
    // still runs.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}
