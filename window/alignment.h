// The alignment engine: a parent places the children that say how they are
// aligned, as the stored layout gives them.
#pragma once

class QRect;
class QWidget;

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
