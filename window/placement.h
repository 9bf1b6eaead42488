// Where top-level windows go on the screen: the window manager's frame, and
// fitting a frame into the screen's free area.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

// The frame a window takes, moved and, if it must be, shrunk so that it
// lies wholly inside available; a frame that fits is returned as it is.
QRect FitInside(QRect frame, const QRect& available);

// The widths of a top-level window's frame once a window manager has
// framed it; nothing before, and nothing for the passing geometries of a
// window being made.
std::optional<QMargins> KnownFrame(const QWidget& window);

// The widths of the frame of another of the program's framed windows,
// which a window not yet framed will have too.
std::optional<QMargins> OthersFrame(const QWidget& window);

// The widths of a top-level window's frame; before the window manager has
// framed it, those of the program's other framed windows, or a guess.
QMargins FrameMargins(const QWidget& window);

// Sends a top-level window whose frame has the given widths to place, the
// frame moved and, if it must be, shrunk so that it lies wholly on the
// screen under it; gives where the frame went. A maximised, minimised or
// full-screen window is left where it is, and nothing is given.
std::optional<QPoint> PlaceWhollyOnScreen(QWidget& window, const QPoint& place, const QMargins& frame);
