// The controls the main window is built from: a form, panels, a button and
// text views. They stand in for the designer's component classes, with the
// names and settings the stored layout uses, on Qt Widgets.
#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "analysis/line_store.h"

// A control that its parent places by alignment. On every resize the
// parent gives each aligned child a strip of what the earlier ones left:
// first top, then bottom, left, right, and client last.
class TAligned {
public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

    TAlign Align() const { return align_; }
    void setAlign(TAlign align) { align_ = align; }

private:
    TAlign align_ = alNone;
};

// Places the aligned children of parent inside area.
void AlignControls(QWidget& parent, const QRect& area);

// A top-level window that opens at its stored place and gives the focus to
// the first control in tab order.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    void setLeft(int left);
    void setTop(int top);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// A raised panel with a centred caption; it never takes the focus.
class TPanel : public QFrame, public TAligned {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString caption_;
};

// A push button that Enter presses too, as the space bar does.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

signals:
    // Raised for every click; an error that leaves a handler goes to the
    // application's error box.
    void OnClick(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The lines of a text view, as a line store: line n is paragraph n of the
// view, whatever its width. Each byte is shown as the Latin-1 character of
// its code, so a line reads back as exactly the bytes it was given.
class TMemoLines final : public keycheck::LineStore {
public:
    explicit TMemoLines(QPlainTextEdit& view) : view_(view) {}

    void Add(std::string_view line) override;
    void Clear() override;
    void SetText(std::string_view keyText) override;
    std::string Line(std::int32_t n) const override;

private:
    QPlainTextEdit& view_;
};

// An editable, wrapping text view without scroll bars; Tab moves on.
class TMemo : public QPlainTextEdit, public TAligned {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The view's lines when the layout is built.
    void setLines(const QStringList& lines);

    TMemoLines Lines{*this};
};
