#include "app/script_editor.h"

#include "contract/script_words.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextBlock>

// Words are compared in lower case: the solver reads them case-insensitively.
class ScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit ScriptHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {
        for (const char *w : ScriptWords::Statements) {
            statements_.insert(QString::fromLatin1(w).toLower());
        }
        for (const char *w : ScriptWords::Options) {
            options_.insert(QString::fromLatin1(w).toLower());
        }
        statement_.setForeground(QColor(0, 0, 160));
        statement_.setFontWeight(QFont::Bold);
        option_.setForeground(QColor(0, 110, 130));
        material_.setForeground(QColor(130, 0, 130));
        number_.setForeground(QColor(170, 80, 0));
        comment_.setForeground(QColor(0, 120, 0));
        comment_.setFontItalic(true);
        placeholder_.setForeground(QColor(200, 0, 90));
    }

    void setMaterialNames(const QStringList &names) {
        materials_.clear();
        for (const QString &n : names) {
            materials_.insert(n.toLower());
        }
        rehighlight();
    }

protected:
    void highlightBlock(const QString &text) override {
        const int comment = static_cast<int>(text.indexOf(QLatin1Char(ScriptWords::Comment)));
        const int end = comment < 0 ? static_cast<int>(text.size()) : comment;
        if (comment >= 0) {
            setFormat(comment, static_cast<int>(text.size()) - comment, comment_);
        }
        static const QRegularExpression word(QStringLiteral("[^ \t]+"));
        bool first = true;
        for (auto it = word.globalMatch(text.left(end)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString token = m.captured().toLower();
            const QTextCharFormat *format = nullptr;
            if (first && statements_.contains(token)) {
                format = &statement_;
            } else if (isNumber(token)) {
                format = &number_;
            } else if (!first && options_.contains(token)) {
                format = &option_;
            } else if (!first && materials_.contains(token)) {
                format = &material_;
            } else if (token.startsWith(QLatin1Char('{')) && token.endsWith(QLatin1Char('}'))) {
                format = &placeholder_; // a sweep's value
            }
            if (format) {
                setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
                          *format);
            }
            first = false;
        }
    }

private:
    static bool isNumber(const QString &token) {
        static const QRegularExpression number(
            QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
        return number.match(token).hasMatch();
    }

    QSet<QString> statements_, options_, materials_;
    QTextCharFormat statement_, option_, material_, number_, comment_, placeholder_;
};

class ScriptEditor::Gutter : public QWidget {
public:
    explicit Gutter(ScriptEditor *editor) : QWidget(editor), editor_(editor) {}

protected:
    void paintEvent(QPaintEvent *event) override { editor_->paintGutter(event); }

private:
    ScriptEditor *editor_;
};

namespace {
constexpr int GutterPadding = 4; // px on either side of the numbers
} // namespace

ScriptEditor::ScriptEditor(QWidget *parent) : QPlainTextEdit(parent) {
    // Layer columns line up only in a fixed-pitch font.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    gutter_ = new Gutter(this);
    gutter_->setObjectName(QStringLiteral("ScriptLineNumbers"));
    highlighter_ = new ScriptHighlighter(document());
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this,
            [this](const QRect &rect, int dy) { updateGutter(rect, dy); });
    updateGutterWidth();
}

ScriptEditor::~ScriptEditor() = default;

void ScriptEditor::setMaterialNames(const QStringList &names) {
    highlighter_->setMaterialNames(names);
}

int ScriptEditor::gutterWidth() const {
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10) {
        ++digits;
    }
    digits = std::max(digits, 2); // no jump of the text at line 10
    return 2 * GutterPadding + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void ScriptEditor::updateGutterWidth() {
    // The gutter grows with the number of digits, not only on a resize.
    const int width = gutterWidth();
    setViewportMargins(width, 0, 0, 0);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), width, area.height()));
}

void ScriptEditor::updateGutter(const QRect &rect, int dy) {
    if (dy != 0) {
        gutter_->scroll(0, dy);
    } else {
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    }
    if (rect.contains(viewport()->rect())) {
        updateGutterWidth();
    }
}

void ScriptEditor::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    updateGutterWidth();
}

void ScriptEditor::paintGutter(QPaintEvent *event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber() + 1;
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            const bool marked = number == markedLine_;
            painter.setPen(marked ? QColor(190, 0, 0) : palette().color(QPalette::PlaceholderText));
            // A wrapped line is numbered once, on its first row.
            painter.drawText(0, top, gutter_->width() - GutterPadding, lineHeight,
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

void ScriptEditor::markErrorLine(int line) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid()) {
        clearErrorMark();
        return;
    }
    markedLine_ = line;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    showMark();
    centerCursor();
}

void ScriptEditor::clearErrorMark() {
    markedLine_ = 0;
    setExtraSelections({});
    gutter_->update();
}

void ScriptEditor::showMark() {
    QTextEdit::ExtraSelection mark;
    mark.format.setBackground(QColor(255, 215, 215));
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    mark.cursor = QTextCursor(document()->findBlockByNumber(markedLine_ - 1));
    setExtraSelections({mark});
    gutter_->update();
}

bool ScriptEditor::findNext(const QString &text) {
    if (text.isEmpty()) {
        return false;
    }
    QTextCursor found = document()->find(text, textCursor());
    if (found.isNull()) {
        found = document()->find(text, 0); // round from the top
    }
    if (found.isNull()) {
        return false;
    }
    setTextCursor(found);
    return true;
}

void ScriptEditor::keyPressEvent(QKeyEvent *event) {
    // Alt+letter is the window's, never text. AltGr (Ctrl+Alt on Windows)
    // types characters such as @ on many layouts and stays.
    const Qt::KeyboardModifiers m = event->modifiers();
    if ((m & Qt::AltModifier) && !(m & Qt::ControlModifier) && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
