/*
 * Fills the dialog once, in its constructor, with fixed texts, one link and a text built from the
 * engine's tables. Placement depends on measured label sizes, so fonts and texts are set before
 * anything is positioned. The left column is stacked first, the right-hand pair is aligned to it,
 * and the window size is fixed last, from where the children ended up.
 */
#include "dialogs/help_form.h"

#include <QDesktopServices>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <algorithm>

#include "dialogs/link_label.h"
#include "dialogs/order_filter_help.h"
#include "resources/dialog_settings.h"
#include "resources/dialog_texts.h"

namespace settings = tarnwick::dialog_settings;
namespace texts = tarnwick::dialog_texts;

namespace {

QFont lucida(double points) {
    QFont font(QStringLiteral("Lucida Sans Unicode"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

// Takes the array by reference so that its length is deduced; a plain pointer would not match.
template <size_t N>
QString lines(const char* const (&text)[N]) {
    QStringList list;
    for (const char* line : text) list << QString::fromUtf8(line);
    return list.join(QLatin1Char('\n'));
}

QLabel* textLabel(QWidget* parent, const char* name, const QString& text, double points) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromUtf8(name));
    // Plain text shows characters such as "<" as they stand, and with wrapping off adjustSize
    // gives the width of the longest line.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setFont(lucida(points));
    return label;
}

}  // namespace

HelpForm::HelpForm(QWidget* parent) : FixedDialog(parent) {
    InitializeComponent();
}

void HelpForm::InitializeComponent() {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Help"));

    label1 = textLabel(this, "label1", QString::fromUtf8(texts::kHelpGettingStarted), 15.75);
    label3 = textLabel(this, "label3", lines(texts::kHelpBeforeLink), 9.75);
    downDumpLink =
        tarnwick::makeLinkLabel(this, QStringLiteral("downDumpLink"), QString::fromUtf8(settings::kDumpDownloadPage));
    downDumpLink->setFont(lucida(9.75));
    label4 = textLabel(this, "label4", lines(texts::kHelpAfterLink), 9.75);
    label5 = textLabel(this, "label5", QString::fromUtf8(texts::kHelpSearchQueries), 15.75);
    label2 = textLabel(this, "label2", lines(texts::kHelpQueryRules), 9.75);
    label6 = textLabel(this, "label6", QString::fromUtf8(texts::kHelpOrdersAndFilters), 15.75);
    QStringList orderLines;
    for (const std::string& line : tarnwick::orderFilterHelpLines()) orderLines << QString::fromStdString(line);
    label7 = textLabel(this, "label7", orderLines.join(QLatin1Char('\n')), 9.75);
    label8 = textLabel(this, "label8", QString::fromUtf8(texts::kHelpAllDumps), 15.75);
    label9 = textLabel(this, "label9", lines(texts::kHelpAllDumpsText), 9.75);

    // Top to bottom; a text taller than its design size pushes the rest down by the same gap.
    struct Row {
        QLabel* label;
        // In design pixels; `height` is the room planned for the text, not its measured height.
        int x, y, height;
    };
    const Row rows[] = {{label1, 151, 9, 25},   {label3, 12, 45, 32},   {downDumpLink, 12, 85, 16},
                        {label4, 12, 114, 32},  {label5, 151, 161, 25}, {label2, 12, 196, 352},
                        {label6, 151, 560, 25}, {label7, 12, 595, 160}};
    int designBottom = 0;
    int bottom = 0;
    for (const Row& row : rows) {
        // At scale 1, label1 ends at 9 + 25 = 34 by design, 11 above label3 at 45. If it really
        // measures 30 high it ends at 39, and label3 moves to 50. A text shorter than planned
        // pulls nothing up, because the design position is the minimum.
        const int y = std::max(scale().y(row.y), bottom + scale().y(row.y - designBottom));
        row.label->move(scale().x(row.x), y);
        row.label->adjustSize();
        designBottom = row.y + row.height;
        // QRect::bottom() is the last row inside the rectangle, hence the 1.
        bottom = row.label->geometry().bottom() + 1;
    }
    // Beside the orders and filters, which it is about too, so that the dialog grows no taller.
    label8->adjustSize();
    label9->adjustSize();
    // Needs label2 and label7 already measured and placed: the column starts 24 design pixels
    // beyond the wider of them.
    const int column = std::max(label2->geometry().right(), label7->geometry().right()) + scale().x(24);
    label9->move(column, label7->y());
    label8->move(column + (label9->width() - label8->width()) / 2, label6->y());
    // label6 alone starts at 560, below this design height, so it is the growth in fixClientSize
    // that settles the final height.
    fixClientSize(489, 557);

    connect(downDumpLink, &QLabel::linkActivated, this, [this] { downDumpLink_LinkClicked(); });
}

void HelpForm::downDumpLink_LinkClicked() {
    // Opens the same constant that the link displays, since the label's own href is a bare "#".
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(settings::kDumpDownloadPage)));
}
