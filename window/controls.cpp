#include "window/controls.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include "window/application.h"

namespace {

// Qt's word-boundary wrapping takes time quadratic in the length of a word,
// and a word this long is far wider than a view anyway: a text with one is
// wrapped anywhere, which stays linear.
constexpr std::size_t LongestWrappedWord = 256;

bool HasLongWord(std::string_view text)
{
    std::size_t run = 0;
    for (const char c : text) {
        run = (c == ' ' || c == '\t' || c == '\n') ? 0 : run + 1;
        if (run > LongestWrappedWord) return true;
    }
    return false;
}

QString FromLatin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

void AlignControls(QWidget& parent, const QRect& area)
{
    QRect rest = area;
    for (const auto align :
         {TAligned::alTop, TAligned::alBottom, TAligned::alLeft, TAligned::alRight, TAligned::alClient}) {
        for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* aligned = dynamic_cast<const TAligned*>(child);
            if (aligned == nullptr || aligned->Align() != align) continue;
            // A control keeps its own width or height across the strip; a
            // window too small for it cuts it off rather than shrinking it.
            const int width = child->width();
            const int height = child->height();
            switch (align) {
            case TAligned::alTop:
                child->setGeometry(rest.left(), rest.top(), rest.width(), height);
                rest.setTop(rest.top() + height);
                break;
            case TAligned::alBottom:
                child->setGeometry(rest.left(), rest.bottom() + 1 - height, rest.width(), height);
                rest.setBottom(rest.bottom() - height);
                break;
            case TAligned::alLeft:
                child->setGeometry(rest.left(), rest.top(), width, rest.height());
                rest.setLeft(rest.left() + width);
                break;
            case TAligned::alRight:
                child->setGeometry(rest.right() + 1 - width, rest.top(), width, rest.height());
                rest.setRight(rest.right() - width);
                break;
            case TAligned::alClient: child->setGeometry(rest); break;
            case TAligned::alNone: break;
            }
        }
    }
}

TForm::TForm(QWidget* parent) : QWidget(parent)
{
}

void TForm::setLeft(int left)
{
    move(left, pos().y());
}

void TForm::setTop(int top)
{
    move(pos().x(), top);
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AlignControls(*this, rect());
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (focusWidget() == nullptr) focusNextChild();
}

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextExpandTabs, caption_);
}

void TPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    AlignControls(*this, contentsRect());
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    // Errors are caught here, before they could unwind through Qt's own
    // event handling.
    connect(this, &QPushButton::clicked, this, [this] { Application->Dispatch([this] { emit OnClick(this); }); });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TMemoLines::Add(std::string_view line)
{
    QTextCursor cursor(view_.document());
    cursor.movePosition(QTextCursor::End);
    // Lines added end with a break; text loaded from a file may not.
    if (!cursor.atBlockStart()) cursor.insertBlock();
    cursor.insertText(FromLatin1(line));
    cursor.insertBlock();
}

void TMemoLines::Clear()
{
    view_.clear();
    view_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TMemoLines::SetText(std::string_view keyText)
{
    // A key text breaks its lines with CR LF only; the view breaks with LF.
    std::string text(keyText);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    view_.setWordWrapMode(HasLongWord(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    view_.setPlainText(FromLatin1(text));
}

std::string TMemoLines::Line(std::int32_t n) const
{
    const QTextBlock block = view_.document()->findBlockByNumber(n);
    if (!block.isValid()) return {};
    return block.text().toLatin1().toStdString();
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // The selection shows only while the view has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

void TMemo::setLines(const QStringList& lines)
{
    Lines.Clear();
    for (const QString& line : lines) Lines.Add(line.toLatin1().toStdString());
}
