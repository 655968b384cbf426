// orvalis-mkmanual IN.md OUT.pdf: renders the solver manual's Markdown to PDF.
// Runs without a display: the offscreen platform is forced before Qt starts.
#include "platform/orvalis_error.h"
#include "platform/text_file.h"

#include <QFile>
#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvalis-mkmanual IN.md OUT.pdf\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "orvalis-mkmanual: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(in.readAll());

    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setDefaultStyleSheet(QStringLiteral("code, pre { font-family: 'DejaVu Sans Mono'; }"));
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // The text before the first section is the title page.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 2) {
            QTextCursor cursor(block);
            QTextBlockFormat format = block.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.setBlockFormat(format);
            break;
        }
    }

    // Through the one atomic write: a failed or short write (a full disk)
    // is reported and leaves the old PDF whole.
    const QString outName = QString::fromLocal8Bit(argv[2]);
    try {
        writeFileAtomically(outName, [&doc](QIODevice &file) {
            QPdfWriter writer(&file);
            writer.setTitle(QStringLiteral("1Z Idadaze Manual"));
            writer.setCreator(QStringLiteral("orvalis-mkmanual"));
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
            writer.setResolution(300);
            doc.print(&writer);
            return true;
        });
    } catch (const OrvalisError &e) {
        std::fprintf(stderr, "orvalis-mkmanual: %s\n", e.what());
        return 1;
    }
    return 0;
}
