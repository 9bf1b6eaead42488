#include "window/controls.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QSysInfo>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include <sys/stat.h>

#include "window/placement.h"

namespace {

// Qt's word-boundary wrapping takes time quadratic in the length of a word,
// and a word this long is far wider than a view anyway: a text with one is
// wrapped anywhere, which stays linear.
constexpr std::size_t LongestWrappedWord = 256;

bool HasLongWord(std::string_view text)
{
    std::size_t run = 0;
    for (const char c : text) {
        run = (c == ' ' || c == '\t' || c == keycheck::LF) ? 0 : run + 1;
        if (run > LongestWrappedWord) return true;
    }
    return false;
}

QString FromLatin1(std::string_view bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// As wide as the view's own edge, so that the focus line covers no text.
constexpr int FocusEdgeWidth = 1;

// Soft enough that the text stays readable on it, light theme or dark.
const QColor MarkColour(255, 190, 0, 110);

} // namespace

std::optional<std::string> DroppedLocalFile(const QByteArray& uriList)
{
    std::optional<std::string> file;
    for (QByteArray uri : uriList.split('\n')) {
        uri = uri.trimmed();
        if (uri.isEmpty() || uri.startsWith('#')) continue;
        if (file || !uri.startsWith("file:")) return std::nullopt;
        QByteArray path = uri.mid(5);
        if (path.startsWith("//")) {
            const qsizetype hostEnd = path.indexOf('/', 2);
            if (hostEnd < 0) return std::nullopt;
            const QByteArray host = path.mid(2, hostEnd - 2);
            if (!host.isEmpty() && host != "localhost" && host != QSysInfo::machineHostName().toUtf8()) {
                return std::nullopt;
            }
            path = path.mid(hostEnd);
        }
        if (!path.startsWith('/') || path.contains('?') || path.contains('#')) return std::nullopt;
        // Percent-decoded to the bytes of the name, whatever their encoding.
        const QByteArray bytes = QByteArray::fromPercentEncoding(path);
        if (bytes.contains('\0')) return std::nullopt;
        file = bytes.toStdString();
    }
    return file;
}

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
    if (isMaximized() || isMinimized() || isFullScreen()) return;
    const QRect outer(place, size().grownBy(frame));
    QScreen* on = QGuiApplication::screenAt(outer.center());
    if (on == nullptr) on = screen();
    const QRect fitted = FitInside(outer, on->availableGeometry());
    placed_ = fitted.topLeft();
    if (fitted == outer) return;
    if (fitted.size() != outer.size()) resize(fitted.size().shrunkBy(frame));
    move(fitted.topLeft());
}

namespace {

// A folder, a device or a name that leads nowhere is refused while it is
// dragged, not reported once it is dropped.
bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::string> DroppedFile(const QDropEvent& event)
{
    auto file = DroppedLocalFile(event.mimeData()->data(QStringLiteral("text/uri-list")));
    if (file && !IsRegularFile(*file)) return std::nullopt;
    return file;
}

// The drag shows whether the window will take what it carries.
void AnswerDrag(QDropEvent& event)
{
    if (DroppedFile(event)) {
        event.acceptProposedAction();
    } else {
        event.ignore();
    }
}

} // namespace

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

void TMemoLines::Add(std::string_view line)
{
    if (adding_.isNull()) {
        // The user's undo steps are the user's own: nothing the program adds
        // goes on the undo stack.
        view_.document()->setUndoRedoEnabled(false);
        adding_ = QTextCursor(view_.document());
        adding_.movePosition(QTextCursor::End);
        adding_.beginEditBlock();
        QMetaObject::invokeMethod(
            &view_, [this] { EndAdding(); }, Qt::QueuedConnection);
        // Lines added end with a break; text loaded from a file may not.
        if (!adding_.atBlockStart()) adding_.insertBlock();
    }
    adding_.insertText(FromLatin1(line));
    adding_.insertBlock();
}

void TMemoLines::EndAdding()
{
    if (adding_.isNull()) return;
    adding_.endEditBlock();
    adding_ = QTextCursor();
    view_.document()->setUndoRedoEnabled(true);
    // The caret stands where the view is shown, at the top, not where the
    // last line went.
    view_.moveCursor(QTextCursor::Start);
}

void TMemoLines::Clear()
{
    EndAdding();
    // Emptying the view takes its mark away too.
    view_.clear();
    view_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

std::int32_t TMemoLines::Count() const
{
    const QTextDocument* document = view_.document();
    const int blocks = document->blockCount();
    return document->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

void TMemoLines::SetText(std::string_view text)
{
    EndAdding();
    // One pass writes every break as the view's, LF.
    std::string shown;
    shown.reserve(text.size());
    keycheck::LineFinder lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = lines.LineEnd(text, start);
        shown.append(text.substr(start, end - start));
        if (end == text.size()) break;
        shown.push_back(keycheck::LF);
        start = keycheck::LineFinder::NextLineStart(text, end);
    }
    view_.setWordWrapMode(HasLongWord(shown) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    view_.setPlainText(FromLatin1(shown));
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
    // A file dropped on a view goes to the window, which loads it, instead
    // of its name being typed into the view.
    setAcceptDrops(false);
}

bool TMemo::event(QEvent* event)
{
    const bool handled = QPlainTextEdit::event(event);
    // The style draws the same edge with the focus as without; a line in
    // the highlight colour over it shows where typing goes.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(FocusEdgeWidth);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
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
