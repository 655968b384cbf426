#pragma once
// The solver's console output while it runs, shown live in a text area
// under a heading with the seconds run so far. It keeps the latest lines
// only (a chatty solver must not grow the area without bound), decodes
// the output in the system's encoding across chunk boundaries, and draws
// at most once per tick.

#include <QElapsedTimer>
#include <QString>
#include <QStringDecoder>
#include <QTimer>

class QByteArray;
class QPlainTextEdit;

class LiveOutput {
public:
    /// area must outlive this object.
    explicit LiveOutput(QPlainTextEdit *area);

    /// Forgets the previous run's output.
    void reset();
    /// Starts showing: the heading reads "Running <program> <script> ... N s".
    void start(const QString &program, const QString &script);
    /// Stops the ticks; the text stays.
    void stop();
    /// A piece of the solver's output, as it came from the pipe.
    void append(const QByteArray &chunk);
    /// The kept output (the diagnosis of a run that wrote no status file).
    const QString &text() const { return text_; }

private:
    void show();

    QPlainTextEdit *area_;
    QString program_;
    QString script_;
    QString text_;
    qsizetype lines_ = 0;
    QStringDecoder decoder_{QStringDecoder::System};
    bool dirty_ = false;
    qint64 shownSeconds_ = -1;
    QElapsedTimer runClock_;
    QElapsedTimer shownClock_;
    QTimer ticker_;
};
