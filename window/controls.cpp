#include "window/controls.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include "window/drops.h"
#include "window/placement.h"

namespace {

// As wide as the view's own edge, so that the focus line covers no text.
constexpr int FocusEdgeWidth = 1;

// Soft enough that the text stays readable on it, light theme or dark.
const QColor MarkColour(255, 190, 0, 110);

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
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

bool TForm::event(QEvent* event)
{
    // The frame's size is known only once the window manager has framed
    // the window, which it has at the latest when it activates it; then
    // the frame is placed wholly on the screen too, once.
    if (shown_ && !framed_ && (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)) {
        if (const auto frame = KnownFrame(*this)) {
            framed_ = true;
            // From where the frame was asked to go: while the window is being
            // framed, its geometry may pass through other places.
            PlaceOnScreen(placed_, *frame);
        }
    }
    return QWidget::event(event);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        PlaceOnScreen(pos(), FrameMargins(*this));
    }
    if (focusWidget() == nullptr) {
        // The focus ring shows from the start, so Enter is seen to press Load.
        // It is set once the focus has arrived, which is when the window is
        // first activated, often after this: Qt 6.11 takes the ring away
        // whenever it gives the focus for any reason but Tab or a shortcut.
        connect(
            qApp, &QApplication::focusChanged, this, [this] { setAttribute(Qt::WA_KeyboardFocusChange); },
            Qt::SingleShotConnection);
        focusNextChild();
    }
}

void TForm::PlaceOnScreen(const QPoint& place, const QMargins& frame)
{
    if (const auto placed = PlaceWhollyOnScreen(*this, place, frame)) placed_ = *placed;
}

void TForm::dragEnterEvent(QDragEnterEvent* event)
{
    AnswerDrag(*event);
}

void TForm::dragMoveEvent(QDragMoveEvent* event)
{
    AnswerDrag(*event);
}

void TForm::dropEvent(QDropEvent* event)
{
    auto file = DroppedFile(*event);
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The program the file came from waits until the drop is over; the Load,
    // with any box it shows, runs after that.
    QMetaObject::invokeMethod(
        this, [this, fileName = std::move(*file)] { Dispatch([&] { emit OnDropFile(fileName); }); },
        Qt::QueuedConnection);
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
    // Errors are caught by the form, before they could unwind through Qt's
    // own event handling. A button belongs to a form.
    connect(this, &QPushButton::clicked, this, [this] {
        if (auto* form = qobject_cast<TForm*>(window())) form->Dispatch([this] { emit OnClick(this); });
    });
}

bool TButton::event(QEvent* event)
{
    // Qt would show the button down for a tenth of a second before the
    // click; the Load starts as soon as the keys are pressed, as with Enter.
    if (event->type() == QEvent::Shortcut) {
        const auto* pressed = static_cast<QShortcutEvent*>(event);
        if (!pressed->isAmbiguous() && pressed->key() == shortcut()) {
            click();
            return true;
        }
    }
    return QPushButton::event(event);
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    ShowSelectionOnlyWithFocus();
    // A file dropped on a view goes to the window, which loads it, instead
    // of its name being typed into the view.
    setAcceptDrops(false);
}

void TMemo::ShowSelectionOnlyWithFocus()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     QApplication::palette(this).color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     QApplication::palette(this).color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

bool TMemo::event(QEvent* event)
{
    const bool handled = QPlainTextEdit::event(event);
    // The style draws the same edge with the focus as without; a line in
    // the highlight colour over it shows where typing goes. The style's edge
    // is a shade darker than the window, which a dark window hides, so
    // there a light line draws it.
    const QPalette& colours = palette();
    const bool dark = colours.color(QPalette::Window).lightness() < colours.color(QPalette::WindowText).lightness();
    if (event->type() == QEvent::Paint && (hasFocus() || dark)) {
        QPainter painter(this);
        QPen pen(hasFocus() ? colours.color(QPalette::Active, QPalette::Highlight) : colours.color(QPalette::Light));
        pen.setWidth(FocusEdgeWidth);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    // A change of the application's palette reaches a view as its own;
    // setting the same colours again sends none.
    if (event->type() == QEvent::PaletteChange) ShowSelectionOnlyWithFocus();
    return handled;
}

void TMemo::MarkLine(int n)
{
    const QTextBlock block = document()->findBlockByNumber(n);
    if (!block.isValid()) return;
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    mark.format.setBackground(MarkColour);
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    setExtraSelections({mark});
    // The view scrolls by rows; the marked line stands near the middle.
    const int rows = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
    verticalScrollBar()->setValue(block.firstLineNumber() - rows / 2);
}

std::optional<int> TMemo::MarkedLine() const
{
    const QList<QTextEdit::ExtraSelection> marks = extraSelections();
    if (marks.isEmpty()) return std::nullopt;
    return marks.constFirst().cursor.blockNumber();
}

void TMemo::setLines(const QStringList& lines)
{
    Lines.Clear();
    for (const QString& line : lines) Lines.Add(line.toLatin1().toStdString());
}
