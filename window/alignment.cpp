/*
 * Places a parent's aligned children in five passes, one per alignment in the order top, bottom,
 * left, right, client; each placed child takes a strip off the shrinking rectangle, so client
 * children fill what remains.
 */
#include "window/alignment.h"

#include <QRect>
#include <QWidget>

void AlignControls(QWidget& parent, const QRect& area)
{
    QRect rest = area;
    for (const auto align :
         {TAligned::alTop, TAligned::alBottom, TAligned::alLeft, TAligned::alRight, TAligned::alClient}) {
        for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Children that are not TAligned, or are alNone, are never moved.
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
                // QRect's bottom() is inclusive, hence the +1: with rest from 0 to 99 and height
                // 20, the child sits at 80 and rest ends at 79.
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
            // Every client child gets the same remaining rectangle, so several overlap.
            case TAligned::alClient: child->setGeometry(rest); break;
            case TAligned::alNone: break;
            }
        }
    }
}
