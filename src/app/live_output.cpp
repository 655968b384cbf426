#include "app/live_output.h"

#include <QPlainTextEdit>

namespace {

// The kept number of the latest lines.
constexpr qsizetype LiveOutputLines = 5000;

} // namespace

LiveOutput::LiveOutput(QPlainTextEdit *area) : area_(area) {
    ticker_.setInterval(100);
    QObject::connect(&ticker_, &QTimer::timeout, &ticker_, [this] { show(); });
}

void LiveOutput::reset() {
    text_.clear();
    lines_ = 0;
    decoder_ = QStringDecoder(QStringDecoder::System);
}

void LiveOutput::start(const QString &program, const QString &script) {
    program_ = program;
    script_ = script;
    runClock_.start();
    shownSeconds_ = -1;
    ticker_.start();
    show();
}

void LiveOutput::stop() {
    ticker_.stop();
}

void LiveOutput::append(const QByteArray &chunk) {
    // Stateful: a character split between two pieces of output stays whole.
    QString piece = decoder_.decode(chunk);
    // A Windows solver ends its lines with CR LF; a lone CR (a progress
    // counter) starts a new line here.
    piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text_ += piece;
    lines_ += piece.count(QLatin1Char('\n'));
    // Trim from the front by whole lines once well past the limit, so the
    // cost stays linear in what the solver writes.
    if (lines_ > 2 * LiveOutputLines) {
        qsizetype cut = text_.size();
        for (qsizetype n = 0; n < LiveOutputLines && cut > 0; ++n) {
            cut = text_.lastIndexOf(QLatin1Char('\n'), cut - 1);
        }
        text_.remove(0, cut + 1);
        lines_ = LiveOutputLines;
    }
    dirty_ = true;
    // Shown at once unless shown just now: a short run's lines still
    // appear, a chatty one is drawn at most every tick.
    if (!shownClock_.isValid() || shownClock_.elapsed() >= ticker_.interval()) {
        show();
    }
}

void LiveOutput::show() {
    const qint64 seconds = runClock_.isValid() ? runClock_.elapsed() / 1000 : 0;
    if (!dirty_ && seconds == shownSeconds_) {
        return;
    }
    dirty_ = false;
    shownSeconds_ = seconds;
    shownClock_.start();
    area_->setPlainText(
        QStringLiteral("Running %1 %2 ... %3 s\n\n").arg(program_, script_).arg(seconds) + text_);
    area_->moveCursor(QTextCursor::End);
}
