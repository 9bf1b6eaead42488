/*
 * Works out the widths of a window manager's frame and fits frames into a screen's free area.
 * FrameMargins compares a window's frame and client geometry, falls back to another visible framed
 * window's, then to a fixed guess; PlaceWhollyOnScreen grows the client size by those widths, fits
 * the result to the screen under its centre, and moves or resizes the window only when the fit
 * differs.
 */
#include "window/placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QMargins MarginsBetween(const QRect& outer, const QRect& inner)
{
    // QMargins takes left, top, right, bottom; the inclusive right and bottom edges subtract to
    // the frame's width.
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// What a window manager's frame is taken to be before one is known: more
// than most frames take, so that the title bar is on the screen too.
constexpr QMargins UnknownFrame(8, 40, 8, 8);

} // namespace

QRect FitInside(QRect frame, const QRect& available)
{
    frame.setSize(frame.size().boundedTo(available.size()));
    // right() + 1 is one past the last column: with available 0..1919 and width 800 the left is
    // clamped to at most 1120; bounding the size first keeps that above the lower bound.
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
    return frame;
}

std::optional<QMargins> KnownFrame(const QWidget& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    // An empty client area, equal rectangles or one not enclosed mean no frame is known yet.
    if (inner.isEmpty() || outer == inner || !outer.contains(inner)) return std::nullopt;
    return MarginsBetween(outer, inner);
}

std::optional<QMargins> OthersFrame(const QWidget& window)
{
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible()) continue;
        if (const auto theirs = KnownFrame(*other)) return theirs;
    }
    return std::nullopt;
}

QMargins FrameMargins(const QWidget& window)
{
    if (const auto own = KnownFrame(window)) return *own;
    return OthersFrame(window).value_or(UnknownFrame);
}

std::optional<QPoint> PlaceWhollyOnScreen(QWidget& window, const QPoint& place, const QMargins& frame)
{
    if (window.isMaximized() || window.isMinimized() || window.isFullScreen()) return std::nullopt;
    const QRect outer(place, window.size().grownBy(frame));
    QScreen* on = QGuiApplication::screenAt(outer.center());
    // screenAt gives null when the centre lies off every screen.
    if (on == nullptr) on = window.screen();
    const QRect fitted = FitInside(outer, on->availableGeometry());
    if (fitted == outer) return fitted.topLeft();
    // Only a shrunk frame resizes the client, by the frame's widths.
    if (fitted.size() != outer.size()) window.resize(fitted.size().shrunkBy(frame));
    window.move(fitted.topLeft());
    return fitted.topLeft();
}
