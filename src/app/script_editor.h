#pragma once
// The script area: a plain-text editor that knows the solver's scripts. It
// numbers the lines in a gutter inside its own frame (the area keeps its
// place and size, long lines still wrap at its width), shows the script in
// a fixed-pitch font, highlights statement words, the words statements
// take, material names, numbers and comments, marks the line a failed run
// names, finds text, and does not type Alt+letter, which belongs to the
// window. Undo and redo are the editor's own.

#include <QPlainTextEdit>
#include <QStringList>

class ScriptHighlighter;

class ScriptEditor : public QPlainTextEdit {
public:
    explicit ScriptEditor(QWidget *parent = nullptr);
    ~ScriptEditor() override;

    /// The material names to highlight (from materials.txt).
    void setMaterialNames(const QStringList &names);

    /// Marks line (from 1) as the one in error and puts the cursor at its
    /// start, scrolled into view. A line beyond the text marks nothing.
    void markErrorLine(int line);
    void clearErrorMark();
    /// The marked line (from 1), 0 when none.
    int markedLine() const { return markedLine_; }

    /// Selects the next occurrence of text after the cursor, case-
    /// insensitively, wrapping round at the end; false when there is none.
    bool findNext(const QString &text);

    /// Width of the line-number gutter in pixels.
    int gutterWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Gutter;
    void paintGutter(QPaintEvent *event);
    void updateGutterWidth();
    void updateGutter(const QRect &rect, int dy);
    void showMark();

    Gutter *gutter_ = nullptr;
    ScriptHighlighter *highlighter_ = nullptr;
    int markedLine_ = 0;
};
